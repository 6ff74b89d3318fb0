/*
 * Turns a locator or a directory request into decoded data, choosing the source and falling back
 * to a kept copy when the store gives no usable answer. getCampaign tries the built-in name, then
 * an inline data name, then the store. Both store paths pass a request closure and a decoding
 * closure to withOfflineCopy, which runs the same decoder over live answers and copies. Shape
 * checks throw WrongAnswer, a RequestFailure, so a misshapen answer takes the same fallback as a
 * dead network.
 */
#include "remote/community_client.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "remote/rpc.hpp"
#include "world/campaign_data_name.hpp"

#include <nlohmann/json.hpp>

namespace vrw::remote {

namespace {

using Json = nlohmann::ordered_json;

// A wrong answer is a failed request: the copy, if any, is used instead.
class WrongAnswer : public RequestFailure {
public:
  using RequestFailure::RequestFailure;
};

// `what` only words the error. Integers need their own test because the parser stores 3 as
// unsigned and -3 as signed: comparing types with number_integer would reject an ordinary positive
// version.
const Json& member(const Json& record, const char* name, Json::value_t type, const char* what) {
  const auto it = record.find(name);
  const bool numberWanted = type == Json::value_t::number_integer;
  if (it == record.end() || (numberWanted ? !it->is_number_integer() : it->type() != type)) {
    throw WrongAnswer(std::string("the store's answer is not ") + what + ": `" + name +
                      "` is missing or of the wrong type");
  }
  return *it;
}

// get_latest_campaign may be declared to give one row or a set of rows.
const Json& campaignRecord(const Json& answer) {
  const Json* record = &answer;
  if (answer.is_array()) {
    // No row and several rows both end here. As this is a WrongAnswer, a kept copy can still serve
    // a campaign the store no longer lists.
    if (answer.size() != 1) {
      throw WrongAnswer("the store has no such campaign");
    }
    record = &answer.front();
  }
  if (!record->is_object()) {
    throw WrongAnswer("the store's answer is not a campaign record");
  }
  for (const char* name : {"data", "created_by", "name"}) {
    member(*record, name, Json::value_t::string, "a campaign record");
  }
  member(*record, "version", Json::value_t::number_integer, "a campaign record");
  // `published` may be absent, which campaignOf reads as false, but a null or a text is refused.
  if (record->contains("published") && !(*record)["published"].is_boolean()) {
    throw WrongAnswer("the store's answer is not a campaign record: `published` is not a boolean");
  }
  return *record;
}

// Both collections may come as arrays or as objects; their values count, in order.
template <class F> void eachValue(const Json& collection, const char* what, F&& f) {
  if (!collection.is_array() && !collection.is_object()) {
    throw WrongAnswer(std::string("the store's answer is not ") + what);
  }
  // Iterating a JSON object this way gives its values without the keys, and ordered_json keeps
  // them in the order of the text.
  for (const auto& v : collection) {
    f(v);
  }
}

// All or nothing: one malformed user or campaign fails the whole directory, so a partial list is
// never returned or kept.
state::CampaignDirectory directoryOf(const Json& answer) {
  state::CampaignDirectory d;
  constexpr const char* what = "a campaign directory";
  eachValue(answer, what, [&](const Json& entry) {
    if (!entry.is_object()) {
      throw WrongAnswer(std::string("the store's answer is not ") + what);
    }
    const Json& user = member(entry, "user", Json::value_t::object, what);
    state::DirectoryUser u;
    u.id = member(user, "id", Json::value_t::string, what).get<std::string>();
    u.username = member(user, "username", Json::value_t::string, what).get<std::string>();
    // Looked up by hand because member() demands one exact type, while eachValue takes an array or
    // an object here.
    const auto campaigns = entry.find("campaigns");
    if (campaigns == entry.end()) {
      throw WrongAnswer(std::string("the store's answer is not ") + what + ": no `campaigns`");
    }
    eachValue(*campaigns, what, [&](const Json& c) {
      if (!c.is_object()) {
        throw WrongAnswer(std::string("the store's answer is not ") + what);
      }
      u.campaigns.push_back(
          {member(c, "name", Json::value_t::string, what).get<std::string>(),
           member(c, "created_at", Json::value_t::string, what).get<std::string>()});
    });
    d.users.push_back(std::move(u));
  });
  return d;
}

// The record must have passed campaignRecord first: operator[] on a const JSON object has no
// defined result for a missing key.
CampaignPtr campaignOf(const Json& record) {
  auto campaign = std::make_shared<world::Campaign>(world::decodeDataCampaignName(
      std::string(world::dataCampaignPrefix) + record["data"].get<std::string>()));
  // The locator comes from the answer, not from the request, so a campaign asked for with version
  // -1 carries the version number the store gave.
  campaign->locator =
      world::CampaignLocator{record["created_by"].get<std::string>(),
                             record["name"].get<std::string>(), record["version"].get<int>()};
  campaign->meta = nlohmann::json{{"published", record.value("published", false)}};
  return campaign;
}

// The offline rule: a good answer replaces the copy; a failed request falls back to it.
template <class T>
T withOfflineCopy(storage::KeyValueStorage* offline, const std::string& key, const char* failure,
                  const std::function<Json()>& request, const std::function<T(const Json&)>& use) {
  // Holds the request's failure beyond its handler, so that it can become the cause of the final
  // error if the copy doesn't help either.
  std::exception_ptr failed;
  try {
    const Json answer = request();
    // Decoding comes before storing, so an answer that can't be used never overwrites a good copy.
    T result = use(answer); // a wrong shape throws WrongAnswer, bad contents anything else
    if (offline) {
      // A failed write is only logged: the caller already has a good result, and a full disk
      // shouldn't cost it.
      try {
        offline->set(key, answer.dump());
      } catch (...) {
        core::logWarn("could not keep an offline copy under " + key + ": " +
                      core::formatErrorChain(std::current_exception()));
      }
    }
    // Only a RequestFailure leads to the copy. Any other exception from `request` or `use` leaves
    // the function at once, with the copy untouched.
    return result;
  } catch (const RequestFailure&) {
    failed = std::current_exception();
  }
  std::optional<std::string> copy;
  if (offline) {
    copy = offline->get(key);
  }
  if (!copy) {
    throw core::Error(failure, failed);
  }
  core::logInfo("using the offline copy " + key + ": " + core::errorChain(failed).back());
  Json kept;
  try {
    kept = Json::parse(*copy);
    // A copy goes through the same checks as a live answer. If it no longer parses or decodes, the
    // error below still names the request's failure as the cause, not the copy's.
    return use(kept);
  } catch (...) {
    throw core::Error(failure, failed);
  }
}

} // namespace

// Text that isn't JSON fails as a plain core::Error, whereas JSON of the wrong shape fails as a
// RequestFailure from directoryOf.
state::CampaignDirectory campaignDirectoryFromText(std::string_view text) {
  Json answer;
  try {
    answer = Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw core::Error(std::string("the directory is not JSON: ") + e.what());
  }
  return directoryOf(answer);
}

// The version is used as requested, so "campaign/u1/Maze/-1" and "campaign/u1/Maze/3" are separate
// copies even when both hold version 3. Changing this format orphans the copies already stored.
std::string offlineCampaignKey(const world::CampaignLocator& locator) {
  return "campaign/" + (locator.userId.empty() ? std::string("$$noUserId") : locator.userId) + "/" +
         locator.campaignName + "/" + std::to_string(locator.version);
}

std::string offlineDirectoryKey(bool publishedOnly) {
  return std::string("campaignDirectory/") + (publishedOnly ? "true" : "false");
}

CommunityClient::CommunityClient(HttpTransport& http, CommunityOptions options)
    : http_(http), options_(std::move(options)) {}

CampaignPtr CommunityClient::getCampaign(const world::CampaignLocator& locator) {
  try {
    // Both names must match, and the version is ignored. This test comes first, so the built-in
    // campaign needs neither store nor storage.
    if (locator.userId == world::originalUserId &&
        locator.campaignName == world::originalCampaignName) {
      return builtinCampaign();
    }
    if (world::isDataCampaignName(locator.campaignName)) {
      auto campaign =
          std::make_shared<world::Campaign>(world::decodeDataCampaignName(locator.campaignName));
      // A locator already present after decoding wins; the caller's is used only when there is
      // none.
      if (!campaign->locator) {
        campaign->locator = locator;
      }
      return campaign;
    }
    return remoteCampaign(locator);
  } catch (...) {
    core::rethrowWithContext("getCampaign queryFn( " + state::locatorJsonText(locator) +
                             " ) failed");
  }
}

DirectoryPtr CommunityClient::getAllUsersLatestCampaigns(bool publishedOnly) {
  try {
    return directory(publishedOnly);
  } catch (const std::exception& e) {
    core::rethrowWithContext(std::string("getAllUsersLatestCampaigns queryFn() failed: ") +
                             e.what());
  }
}

CampaignPtr CommunityClient::builtinCampaign() {
  // The lock is held through the decoding, so simultaneous first calls wait for one result and
  // share it. If decoding throws, builtin_ stays null and the next call tries again.
  std::lock_guard lock(builtinMutex_);
  if (!builtin_) {
    if (!options_.builtin) {
      throw core::Error("this build has no built-in campaign");
    }
    builtin_ = std::make_shared<const world::Campaign>(options_.builtin());
  }
  return builtin_;
}

CampaignPtr CommunityClient::remoteCampaign(const world::CampaignLocator& locator) {
  const auto request = [&] {
    // Thrown inside the closure, not before it, so that a missing store also reaches the fallback
    // in withOfflineCopy.
    if (!options_.store) {
      throw RequestFailure(noStoreConfigured);
    }
    Json arguments;
    arguments["p_campaign_name"] = locator.campaignName;
    arguments["p_user_id"] = locator.userId;
    // Version -1 becomes null, and remoteCallRequest leaves null arguments out: the store then
    // gets no `p_version` at all, while version 3 is sent as 3.
    arguments["p_version"] = locator.version == -1 ? Json() : Json(locator.version);
    return remoteCall(http_, *options_.store, "get_latest_campaign", arguments);
  };
  return withOfflineCopy<CampaignPtr>(
      options_.offline, offlineCampaignKey(locator), "could not get campaign", request,
      [](const Json& answer) { return campaignOf(campaignRecord(answer)); });
}

DirectoryPtr CommunityClient::directory(bool publishedOnly) {
  const auto request = [&] {
    if (!options_.store) {
      throw RequestFailure(noStoreConfigured);
    }
    Json arguments;
    arguments["p_published_only"] = publishedOnly;
    return remoteCall(http_, *options_.store, "get_all_users_latest_campaigns", arguments);
  };
  // Each value of the flag has its own key, so the copy of the published-only list never stands in
  // for the full one.
  return withOfflineCopy<DirectoryPtr>(
      options_.offline, offlineDirectoryKey(publishedOnly), "could not get user campaigns", request,
      [](const Json& answer) {
        return std::make_shared<const state::CampaignDirectory>(directoryOf(answer));
      });
}

} // namespace vrw::remote
