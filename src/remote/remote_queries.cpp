/*
 * Runs queries one at a time on a worker and hands their results to the store from whichever
 * thread calls poll. A query goes from queue_ through run to done_, and its inFlight_ entry lasts
 * until poll collects it, which blocks duplicates meanwhile. One mutex guards the shared state,
 * and it is never held during a query or a dispatch.
 */
#include "remote/remote_queries.hpp"

#include "state/query_cache.hpp"

namespace vrw::remote {

RemoteQueries::RemoteQueries(state::Store& store, CommunityClient& client)
    : store_(store), client_(client), worker_([this] { run(); }) {}

RemoteQueries::~RemoteQueries() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  // Must come before the join, which would otherwise wait until the running request ends by
  // itself.
  client_.cancelRequests();
  wake_.notify_all();
  worker_.join();
}

void RemoteQueries::fetchCampaign(const world::CampaignLocator& locator) {
  fetch(std::string(state::campaignsApi), state::campaignQueryKey(locator),
        [this, locator] { return std::any(client_.getCampaign(locator)); });
}

void RemoteQueries::fetchDirectory(bool publishedOnly) {
  fetch(std::string(state::campaignsApi), state::directoryQueryKey(publishedOnly),
        [this, publishedOnly] {
          return std::any(client_.getAllUsersLatestCampaigns(publishedOnly));
        });
}

void RemoteQueries::fetch(std::string api, std::string key, std::function<std::any()> work) {
  {
    std::lock_guard lock(mutex_);
    // The line break keeps pairs apart that would otherwise join alike, such as "ab" + "c" and "a"
    // + "bc".
    if (!inFlight_.insert(api + "\n" + key).second) {
      return;
    }
    queue_.push_back({api, key, std::move(work)});
  }
  store_.dispatch(state::queryStarted(api, key));
  wake_.notify_one();
}

void RemoteQueries::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) {
      return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    lock.unlock();
    Done done{job.api, job.key, {}, nullptr};
    try {
      done.data = job.work();
    } catch (...) {
      // An exception leaving the thread would end the program, so it travels to poll as data.
      done.failure = std::current_exception();
    }
    lock.lock();
    running_ = false;
    done_.push_back(std::move(done));
    idle_.notify_all();
  }
}

int RemoteQueries::poll() {
  std::vector<Done> finished;
  {
    std::lock_guard lock(mutex_);
    finished.swap(done_);
    for (const auto& d : finished) {
      inFlight_.erase(d.api + "\n" + d.key);
    }
  }
  // Dispatching after the lock is released, with the keys already erased, lets a listener fetch
  // the same query again without deadlock or refusal.
  for (auto& d : finished) {
    store_.dispatch(d.failure ? state::queryRejected(d.api, d.key, d.failure)
                              : state::queryFulfilled(d.api, d.key, std::move(d.data)));
  }
  return static_cast<int>(finished.size());
}

void RemoteQueries::waitAndPoll() {
  {
    std::unique_lock lock(mutex_);
    // An empty queue isn't enough: the job being worked on has already left it.
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
  }
  poll();
}

bool RemoteQueries::busy() const {
  std::lock_guard lock(mutex_);
  return !inFlight_.empty();
}

} // namespace vrw::remote
