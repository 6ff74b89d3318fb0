#pragma once

#include "audio/panning.hpp"
#include "audio/param.hpp"
#include "audio/sample_buffer.hpp"
#include "audio/spsc_queue.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vrw::audio {

using NodeId = std::uint32_t;
inline constexpr NodeId noNode = 0xffffffffu;

struct SourceParams {
  double playbackRate = 1;
  bool loop = false;
  // Seconds into the buffer; a loop end of 0 (or past the end) means the buffer's end.
  double loopStart = 0;
  double loopEnd = 0;
};

// The mixing graph. Every node has at most one output; sources feed gains, gains and panners
// feed gains, panners or the destination. The game thread calls everything except render(),
// which the audio thread (or an offline renderer) calls. The two meet only in lock-free queues.
class Graph {
public:
  static constexpr std::size_t maxNodes = 4096;
  static constexpr std::size_t blockFrames = 128;
  // Connecting and disconnecting fade over this many frames so no edge clicks.
  static constexpr int declickFrames = 64;

  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  NodeId destination() const { return 0; }
  // The audio clock in seconds: frames rendered so far.
  double currentTime() const;

  NodeId createGain(double gain = 1);
  NodeId createPanner(const DistanceModel& model = {});
  NodeId createSource(std::shared_ptr<const SampleBuffer> buffer, const SourceParams& params);

  void connect(NodeId node, NodeId output);
  void disconnect(NodeId node);
  // Disconnects (fading) and frees the node; stops a source. The id must not be used again.
  void destroy(NodeId node);

  void setValueAtTime(NodeId gain, double value, double time);
  void linearRampToValueAtTime(NodeId gain, double value, double time);
  void exponentialRampToValueAtTime(NodeId gain, double value, double time);
  void cancelAndHoldAtTime(NodeId gain, double time);

  void start(NodeId source, double when = 0, double offset = 0);
  void stop(NodeId source, double when = 0);
  void setPlaybackRate(NodeId source, double rate);
  // Called from dispatchEvents() once the source has played out or been stopped.
  void onEnded(NodeId source, std::function<void()> callback);

  void setPosition(NodeId panner, const Position& position);

  // Game thread: delivers end notifications and recycles freed nodes.
  void dispatchEvents();
  // Nodes in use (game side), for tests and leak checks.
  std::size_t liveNodes() const;

  // Audio thread: mixes `frames` stereo frames, interleaved, clamped to [-1, 1]. Never
  // allocates, locks or logs.
  void render(float* out, std::size_t frames) noexcept;

  struct Command;
  struct Event;
  struct Node;

private:
  NodeId allocate(int kind);
  void send(const Command& command);
  void flushPending();

  void apply(const Command& command) noexcept;
  void attach(NodeId node, NodeId output) noexcept;
  void detach(NodeId node) noexcept;
  void mixChildren(NodeId node, float* out, std::size_t frames, std::size_t depth) noexcept;
  void mixNode(NodeId node, float* out, std::size_t frames, std::size_t depth) noexcept;
  void mixSource(Node& n, float* out, std::size_t frames) noexcept;
  void finishLink(NodeId node) noexcept;
  void post(const Event& event) noexcept;

  // Game-side bookkeeping.
  struct Slot {
    bool used = false;
    std::shared_ptr<const SampleBuffer> buffer;
    std::function<void()> ended;
  };
  std::vector<Slot> slots_;
  std::vector<NodeId> freeIds_;
  std::vector<Command> pending_;
  std::size_t live_ = 0;

  // Audio-side state.
  std::unique_ptr<Node[]> nodes_;
  std::unique_ptr<float[]> scratch_;
  std::vector<Event> unposted_; // reserved once; only the audio side appends, never past capacity
  std::size_t unpostedCount_ = 0;
  std::uint64_t frame_ = 0;
  std::atomic<std::uint64_t> publishedFrame_{0};

  std::unique_ptr<SpscQueue<Command, 8192>> commands_;
  std::unique_ptr<SpscQueue<Event, 8192>> events_;
};

// Renders `seconds` of the graph with no device, in blocks, delivering events between blocks
// just as the game loop would: what a test or a tool hears is what the game plays.
std::vector<float> renderOffline(Graph& graph, double seconds);

} // namespace vrw::audio
