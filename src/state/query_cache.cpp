/*
 * Records the progress of remote queries in one slice per api, with an entry for each endpoint and
 * argument. runQuery dispatches a started action, calls fetch on the spot, then dispatches the
 * outcome. All three actions carry the same QueryResult and end in one shared reducer, which
 * updates the entry under the result's key.
 */
#include "state/query_cache.hpp"

#include "core/error.hpp"
#include "state/store.hpp"

#include <algorithm>

namespace vrw::state {

namespace {

struct QueryResult {
  std::string key;
  QueryStatus status = QueryStatus::pending;
  std::any data;
  std::vector<QueryFailure> failure;
};

std::string typeOf(std::string_view api, std::string_view action) {
  return std::string(api) + "/" + std::string(action);
}

// The api name prefixes the action types, so a result for one api never reaches the other's slice.
void addReducersFor(Store& store, std::string_view api, SliceMember<QueryCacheSlice> slice) {
  for (const auto* action : {"queryStarted", "queryFulfilled", "queryRejected"}) {
    store.addReducer<QueryCacheSlice>(typeOf(api, action), slice,
                                      [](QueryCacheSlice& s, const Action& a) {
                                        const auto& r = a.get<QueryResult>();
                                        // Creates the entry the first time a key is seen.
                                        auto& entry = s.queries[r.key];
                                        entry.status = r.status;
                                        // Overwritten by every action, so starting a refetch
                                        // clears the previous failure.
                                        entry.failure = r.failure;
                                        // Only success replaces the data: after a fulfilled query,
                                        // a refetch that fails leaves the old result beside the
                                        // new failure.
                                        if (r.status == QueryStatus::fulfilled) {
                                          entry.data = r.data;
                                        }
                                      });
  }
  store.addReducer<QueryCacheSlice>(actionTypes::clearAllData, slice,
                                    [](QueryCacheSlice& s, const Action&) { s = {}; });
}

} // namespace

// Endpoint "list" with argument {} gives list({}). Keys compare as text, so the same argument
// spaced differently would get a second entry.
std::string queryCacheKey(std::string_view endpoint, std::string_view argumentJson) {
  return std::string(endpoint) + "(" + std::string(argumentJson) + ")";
}

Action queryStarted(std::string_view api, std::string key) {
  return {typeOf(api, "queryStarted"), QueryResult{std::move(key), QueryStatus::pending, {}, {}}};
}

Action queryFulfilled(std::string_view api, std::string key, std::any data) {
  return {typeOf(api, "queryFulfilled"),
          QueryResult{std::move(key), QueryStatus::fulfilled, std::move(data), {}}};
}

Action queryRejected(std::string_view api, std::string key, std::exception_ptr failure) {
  return {typeOf(api, "queryRejected"),
          QueryResult{std::move(key), QueryStatus::rejected, {}, queryFailures(failure)}};
}

// The chain arrives innermost first and is walked backwards: {cause, outer} becomes {outer,
// cause}. It holds only messages, so the stacks stay empty.
std::vector<QueryFailure> queryFailures(const std::exception_ptr& failure) {
  auto chain = core::errorChain(failure); // innermost first
  std::vector<QueryFailure> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out.push_back({*it, ""});
  }
  return out;
}

const QueryEntry* findQuery(const QueryCacheSlice& cache, const std::string& key) {
  const auto it = cache.queries.find(key);
  return it == cache.queries.end() ? nullptr : &it->second;
}

bool anyQueryPending(const QueryCacheSlice& cache) {
  return std::any_of(cache.queries.begin(), cache.queries.end(),
                     [](const auto& q) { return q.second.status == QueryStatus::pending; });
}

void runQuery(Store& store, std::string_view api, const std::string& key,
              const std::function<std::any()>& fetch) {
  store.dispatch(queryStarted(api, key));
  std::any data;
  // Only fetch is guarded, so an exception from dispatching the fulfilled action reaches the
  // caller instead of being recorded as a rejection.
  try {
    data = fetch();
  } catch (...) {
    store.dispatch(queryRejected(api, key, std::current_exception()));
    return;
  }
  store.dispatch(queryFulfilled(api, key, std::move(data)));
}

// Each name must be the one used when dispatching, since it forms the action types.
void addQueryCacheReducers(Store& store) {
  addReducersFor(store, "campaignsApi", &AppState::campaignsApi);
  addReducersFor(store, "githubApi", &AppState::githubApi);
}

} // namespace vrw::state
