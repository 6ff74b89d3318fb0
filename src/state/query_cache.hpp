#pragma once

// Results of remote queries kept per endpoint and argument, with their loading and error
// states. Two slices use it: campaignsApi (remote campaigns) and githubApi (release feed).
#include <any>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::state {

class Store;
struct Action;

enum class QueryStatus { pending, fulfilled, rejected };

struct QueryFailure {
  std::string message;
  std::string stack;
};

struct QueryEntry {
  QueryStatus status = QueryStatus::pending;
  std::any data;                     // the last result; kept while a refetch is pending
  std::vector<QueryFailure> failure; // outermost first, when rejected
};

struct QueryCacheSlice {
  std::map<std::string, QueryEntry> queries; // by queryCacheKey
};

// The cache key of an endpoint called with an argument given as its canonical JSON text.
std::string queryCacheKey(std::string_view endpoint, std::string_view argumentJson);

// "campaignsApi/queryStarted" and so on: the api name is the slice's name.
Action queryStarted(std::string_view api, std::string key);
Action queryFulfilled(std::string_view api, std::string key, std::any data);
Action queryRejected(std::string_view api, std::string key, std::exception_ptr failure);

// A failure and each of its causes, outermost first.
std::vector<QueryFailure> queryFailures(const std::exception_ptr& failure);

const QueryEntry* findQuery(const QueryCacheSlice& cache, const std::string& key);
bool anyQueryPending(const QueryCacheSlice& cache);

// Runs fetch for the key now, recording it as pending, then fulfilled or rejected; a failure
// is recorded in the entry, not thrown.
void runQuery(Store& store, std::string_view api, const std::string& key,
              const std::function<std::any()>& fetch);

void addQueryCacheReducers(Store& store);

} // namespace vrw::state
