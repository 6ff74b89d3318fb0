#pragma once

// The community queries run on a worker thread, so play and menus never wait on the network;
// their results reach the store's query cache on the game thread, when poll() is called (once
// per frame).
//
//   remote::RemoteQueries queries(store, client);
//   queries.fetchDirectory(true);         // "pending" now, the cached copy still shown
//   every frame: queries.poll();          // fulfilled or rejected once the answer is in
#include "remote/community_client.hpp"
#include "state/store.hpp"

#include <any>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vrw::remote {

class RemoteQueries {
public:
  RemoteQueries(state::Store& store, CommunityClient& client);
  ~RemoteQueries(); // cancels the request under way and drops the queued ones
  RemoteQueries(const RemoteQueries&) = delete;
  RemoteQueries& operator=(const RemoteQueries&) = delete;

  // Each marks its query pending at once, unless it is already under way.
  void fetchCampaign(const world::CampaignLocator& locator);
  void fetchDirectory(bool publishedOnly);
  // Any other query of an api ("githubApi"): `work` runs on the worker.
  void fetch(std::string api, std::string key, std::function<std::any()> work);

  // Delivers the finished queries into the store; returns how many. Game thread only.
  int poll();
  // Waits until nothing is queued or running, then polls: for tools and tests.
  void waitAndPoll();
  bool busy() const;

private:
  struct Job {
    std::string api, key;
    std::function<std::any()> work;
  };
  struct Done {
    std::string api, key;
    std::any data;
    std::exception_ptr failure;
  };
  void run();

  state::Store& store_;
  CommunityClient& client_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  std::vector<Done> done_;
  std::set<std::string> inFlight_; // api + key, queued or running or not yet polled
  bool running_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

} // namespace vrw::remote
