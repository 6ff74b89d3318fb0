/*
 * Mixes a tree of sound nodes kept twice: slots_ on the game side for ids, buffers and callbacks,
 * nodes_ on the audio side for links, gains and playback. Public calls turn into commands that
 * send() queues in order; render() applies them, then walks from the destination down its
 * children, each node mixing its inputs into a scratch slice and adding the result to its
 * parent's. Events go back the other way, and dispatchEvents() runs the end callbacks and recycles
 * ids. It must be called regularly, or freed ids and the samples they hold are not given back.
 */
#include "audio/graph.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vrw::audio {

namespace {

enum Kind : int { kindNone, kindDestination, kindGain, kindPanner, kindSource };

enum class Op : std::uint8_t {
  createGain,
  createPanner,
  createSource,
  connect,
  disconnect,
  destroy,
  setValue,
  linearRamp,
  exponentialRamp,
  cancelHold,
  start,
  stop,
  setRate,
  setPosition,
};

enum class EventKind : std::uint8_t { ended, released };

// Each nesting level mixes into its own slice of scratch_, which has 16; mixNode() leaves out
// whatever lies deeper.
constexpr std::size_t maxDepth = 16;
constexpr double never = std::numeric_limits<double>::infinity();

} // namespace

// The meaning of a, b and c depends on op: for setValue and the ramps they are value, time and the
// clock at the call; for a new source they are rate, loop start and loop end in seconds.
struct Graph::Command {
  Op op = Op::createGain;
  NodeId node = noNode;
  NodeId other = noNode;
  double a = 0;
  double b = 0;
  double c = 0;
  const SampleBuffer* buffer = nullptr;
  bool flag = false;
};

struct Graph::Event {
  EventKind kind = EventKind::ended;
  NodeId node = noNode;
};

// Children form a doubly linked list through firstChild, next and prev, with ids as links, so
// attaching and detaching allocate nothing.
struct Graph::Node {
  int kind = kindNone;
  NodeId output = noNode;
  NodeId firstChild = noNode;
  NodeId next = noNode;
  NodeId prev = noNode;
  // The connection's own fade, so edges never click.
  float link = 1;
  float linkStep = 0;
  bool detachWhenSilent = false;
  bool freeWhenSilent = false;

  Param gain;

  DistanceModel model;
  StereoGains current;
  StereoGains target;
  bool positioned = false;

  const SampleBuffer* buffer = nullptr;
  double rate = 1;
  bool loop = false;
  double loopStart = 0; // frames
  double loopEnd = 0;   // frames
  double startTime = -1;
  double offset = 0; // frames
  double stopTime = never;
  double position = 0;
  bool started = false;
  bool ended = false;
  bool endPosted = false;
};

Graph::Graph()
    : slots_(1), nodes_(new Node[maxNodes]), scratch_(new float[maxDepth * blockFrames * 2]),
      commands_(std::make_unique<SpscQueue<Command, 8192>>()),
      events_(std::make_unique<SpscQueue<Event, 8192>>()) {
  slots_[0].used = true;
  nodes_[0].kind = kindDestination;
  // Room for an ended and a released event per node.
  unposted_.resize(maxNodes * 2);
  slots_.reserve(maxNodes);
}

Graph::~Graph() = default;

double Graph::currentTime() const {
  return static_cast<double>(publishedFrame_.load(std::memory_order_acquire)) / sampleRate;
}

std::size_t Graph::liveNodes() const { return live_; }

NodeId Graph::allocate(int /*kind*/) {
  NodeId id;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else if (slots_.size() < maxNodes) {
    id = static_cast<NodeId>(slots_.size());
    slots_.emplace_back();
  } else {
    throw core::Error("too many sound nodes playing at once");
  }
  slots_[id].used = true;
  ++live_;
  return id;
}

// Stops at the first command the queue refuses and keeps the rest in order for the next try.
void Graph::flushPending() {
  std::size_t sent = 0;
  while (sent < pending_.size() && commands_->push(pending_[sent])) {
    ++sent;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

// A command may not overtake those still waiting: a connect that arrived before its node's create
// would be ignored. So while pending_ holds something, new commands go behind it.
void Graph::send(const Command& command) {
  if (!pending_.empty()) {
    flushPending();
  }
  if (!pending_.empty() || !commands_->push(command)) {
    pending_.push_back(command);
  }
}

NodeId Graph::createGain(double gain) {
  const NodeId id = allocate(kindGain);
  send({Op::createGain, id, noNode, gain});
  return id;
}

NodeId Graph::createPanner(const DistanceModel& model) {
  const NodeId id = allocate(kindPanner);
  send({Op::createPanner, id, noNode, model.refDistance, model.rolloffFactor, model.maxDistance});
  return id;
}

NodeId Graph::createSource(std::shared_ptr<const SampleBuffer> buffer, const SourceParams& params) {
  if (!buffer) {
    throw core::Error("a sound source needs a sample buffer");
  }
  const NodeId id = allocate(kindSource);
  Command c{Op::createSource, id, noNode, params.playbackRate, params.loopStart, params.loopEnd};
  // The audio side gets a bare pointer; the shared_ptr in the slot keeps the samples alive until
  // the released event is dispatched, so they are let go on the game thread.
  c.buffer = buffer.get();
  c.flag = params.loop;
  slots_[id].buffer = std::move(buffer);
  send(c);
  return id;
}

void Graph::connect(NodeId node, NodeId output) { send({Op::connect, node, output}); }
void Graph::disconnect(NodeId node) { send({Op::disconnect, node}); }

void Graph::destroy(NodeId node) {
  if (node == 0 || node >= slots_.size() || !slots_[node].used) {
    return;
  }
  // The slot is recycled only when the audio side says it has let go.
  slots_[node].ended = nullptr;
  send({Op::destroy, node});
}

void Graph::setValueAtTime(NodeId gain, double value, double time) {
  send({Op::setValue, gain, noNode, value, time, currentTime()});
}
void Graph::linearRampToValueAtTime(NodeId gain, double value, double time) {
  send({Op::linearRamp, gain, noNode, value, time, currentTime()});
}
void Graph::exponentialRampToValueAtTime(NodeId gain, double value, double time) {
  send({Op::exponentialRamp, gain, noNode, value, time, currentTime()});
}
void Graph::cancelAndHoldAtTime(NodeId gain, double time) {
  send({Op::cancelHold, gain, noNode, 0, time});
}

void Graph::start(NodeId source, double when, double offset) {
  send({Op::start, source, noNode, when, offset});
}
void Graph::stop(NodeId source, double when) { send({Op::stop, source, noNode, when}); }
void Graph::setPlaybackRate(NodeId source, double rate) {
  send({Op::setRate, source, noNode, rate});
}
void Graph::onEnded(NodeId source, std::function<void()> callback) {
  if (source < slots_.size() && slots_[source].used) {
    slots_[source].ended = std::move(callback);
  }
}

void Graph::setPosition(NodeId panner, const Position& position) {
  send({Op::setPosition, panner, noNode, position.x, position.y, position.z});
}

void Graph::dispatchEvents() {
  flushPending();
  while (auto event = events_->pop()) {
    if (event->node >= slots_.size()) {
      continue;
    }
    Slot& slot = slots_[event->node];
    if (event->kind == EventKind::released) {
      slot = Slot{};
      freeIds_.push_back(event->node);
      --live_;
    } else if (slot.used && slot.ended) {
      // The callback may start other sounds (and so touch slots_): take it out first.
      auto callback = std::move(slot.ended);
      // A moved-from function has no defined content, so it is cleared by hand; that also keeps a
      // callback from running twice.
      slot.ended = nullptr;
      callback();
    }
  }
}

// ---- audio side

void Graph::post(const Event& event) noexcept {
  // Once an event waits in unposted_, later ones queue behind it, so an ended event can't be
  // overtaken by the released one for the same node.
  if (unpostedCount_ > 0 || !events_->push(event)) {
    if (unpostedCount_ < unposted_.size()) {
      unposted_[unpostedCount_++] = event;
    }
  }
}

// Puts the node at the head of the output's child list. It must have no output yet, or its old
// neighbours would keep pointing at it; apply() detaches first.
void Graph::attach(NodeId id, NodeId output) noexcept {
  Node& n = nodes_[id];
  Node& o = nodes_[output];
  n.output = output;
  n.prev = noNode;
  n.next = o.firstChild;
  if (o.firstChild != noNode) {
    nodes_[o.firstChild].prev = id;
  }
  o.firstChild = id;
}

void Graph::detach(NodeId id) noexcept {
  Node& n = nodes_[id];
  if (n.output == noNode) {
    return;
  }
  if (n.prev != noNode) {
    nodes_[n.prev].next = n.next;
  } else {
    nodes_[n.output].firstChild = n.next;
  }
  if (n.next != noNode) {
    nodes_[n.next].prev = n.prev;
  }
  n.output = n.next = n.prev = noNode;
}

// Ends a fade-out: the node leaves its output and, if destroy() was asked for, is reset and
// reported as released. Its children then lose their output but keep their own state until they
// are connected again or destroyed.
void Graph::finishLink(NodeId id) noexcept {
  Node& n = nodes_[id];
  n.linkStep = 0;
  n.detachWhenSilent = false;
  detach(id);
  if (n.freeWhenSilent) {
    while (n.firstChild != noNode) {
      detach(n.firstChild);
    }
    n = Node{};
    post({EventKind::released, id});
  }
}

void Graph::apply(const Command& c) noexcept {
  if (c.node >= maxNodes) {
    return;
  }
  Node& n = nodes_[c.node];
  const double now = static_cast<double>(frame_) / sampleRate;
  switch (c.op) {
  case Op::createGain:
    n = Node{};
    n.kind = kindGain;
    n.gain.reset(c.a);
    break;
  case Op::createPanner:
    n = Node{};
    n.kind = kindPanner;
    n.model = {c.a, c.b, c.c};
    // positioned is still false here, so the first setPosition jumps to its gains instead of
    // gliding from these.
    n.current = n.target = pannerGains({}, n.model);
    break;
  case Op::createSource: {
    n = Node{};
    n.kind = kindSource;
    n.buffer = c.buffer;
    n.rate = c.a;
    n.loop = c.flag;
    const double frames = static_cast<double>(c.buffer->frames());
    n.loopStart = std::clamp(c.b * sampleRate, 0.0, frames);
    n.loopEnd = c.c * sampleRate;
    // For a one-second buffer at 48 kHz, a start of 0.5 and an end of 0 become frames 24000 and
    // 48000.
    if (n.loopEnd <= n.loopStart || n.loopEnd > frames) {
      n.loopEnd = frames;
    }
    // Reached when the start is at or past the buffer's end; the whole buffer then loops, as a
    // loop length of 0 would make fmod return NaN.
    if (n.loopEnd <= n.loopStart) {
      n.loopStart = 0;
    }
    break;
  }
  case Op::connect:
    if (c.other < maxNodes && nodes_[c.other].kind != kindNone && c.other != c.node &&
        n.kind != kindNone && n.kind != kindDestination && n.output != c.other) {
      detach(c.node);
      attach(c.node, c.other);
      n.link = 0;
      n.linkStep = 1.0f / declickFrames;
      n.detachWhenSilent = false;
    }
    break;
  case Op::disconnect:
    if (n.output != noNode) {
      // The fade starts from the present link, so one at 0.5 is silent after 32 frames; mixNode()
      // then calls finishLink().
      n.linkStep = -1.0f / declickFrames;
      n.detachWhenSilent = true;
    }
    break;
  case Op::destroy:
    if (n.kind == kindNone || n.kind == kindDestination) {
      break;
    }
    n.freeWhenSilent = true;
    // A node without an output is not mixed, so a fade would never end; it is freed at once.
    if (n.output == noNode) {
      finishLink(c.node);
    } else {
      n.linkStep = -1.0f / declickFrames;
      n.detachWhenSilent = true;
    }
    break;
  case Op::setValue: n.gain.insert({Param::Kind::set, c.b, c.a}, c.c); break;
  case Op::linearRamp: n.gain.insert({Param::Kind::linear, c.b, c.a}, c.c); break;
  case Op::exponentialRamp: n.gain.insert({Param::Kind::exponential, c.b, c.a}, c.c); break;
  case Op::cancelHold: n.gain.cancelAndHold(c.b); break;
  case Op::start:
    if (n.kind == kindSource && n.startTime < 0 && !n.ended) {
      n.startTime = std::max(c.a, 0.0);
      n.offset = std::max(c.b, 0.0) * sampleRate;
    }
    break;
  case Op::stop:
    if (n.kind == kindSource) {
      // A time already past, such as the default 0, becomes the current clock.
      n.stopTime = std::max(c.a, now);
    }
    break;
  case Op::setRate: n.rate = c.a; break;
  case Op::setPosition:
    n.target = pannerGains({c.a, c.b, c.c}, n.model);
    if (!n.positioned) {
      n.current = n.target;
      n.positioned = true;
    }
    break;
  }
}

void Graph::mixSource(Node& n, float* out, std::size_t frames) noexcept {
  if (n.ended || n.startTime < 0) {
    return;
  }
  const double blockStart = static_cast<double>(frame_);
  const auto framesAsDouble = static_cast<double>(frames);
  std::size_t first = 0;
  if (!n.started) {
    // Start frame within this block, rounded up so that nothing sounds early: frame 24000 in the
    // block from 23936 gives 64.
    const double at = std::ceil(n.startTime * sampleRate - blockStart);
    if (at >= framesAsDouble) {
      return;
    }
    first = at > 0 ? static_cast<std::size_t>(at) : 0;
    n.started = true;
    // Rounding up skips part of a frame, which the position makes up: a start at frame 100.25
    // first sounds at 101, 0.75 * rate past the offset.
    n.position =
        n.offset + (blockStart + static_cast<double>(first) - n.startTime * sampleRate) * n.rate;
  }
  std::size_t last = frames;
  if (n.stopTime != never) {
    const double at = std::ceil(n.stopTime * sampleRate - blockStart);
    last = at >= framesAsDouble ? frames : at > 0 ? static_cast<std::size_t>(at) : 0;
    if (last < frames) {
      n.ended = true;
    }
  }
  const SampleBuffer& b = *n.buffer;
  const std::size_t total = b.frames();
  const int channels = b.channels;
  const float* s = b.samples.data();
  const double rate = n.rate;
  const double loopLength = n.loopEnd - n.loopStart;
  double position = n.position;
  for (std::size_t i = first; i < last; ++i) {
    if (n.loop) {
      if (position >= n.loopEnd) {
        // fmod keeps the overshoot, so the loop stays in time: with a loop from 100 to 200,
        // position 203.5 goes to 103.5.
        position = n.loopStart + std::fmod(position - n.loopStart, loopLength);
      }
    } else if (position >= static_cast<double>(total)) {
      n.ended = true;
      break;
    }
    const auto index = static_cast<std::size_t>(position);
    const float frac = static_cast<float>(position - static_cast<double>(index));
    std::size_t next = index + 1;
    // The frame after the loop's last is its first, so the seam is interpolated too; without a
    // loop the last frame stands in for its missing successor.
    if (n.loop && static_cast<double>(next) >= n.loopEnd) {
      next = static_cast<std::size_t>(n.loopStart);
    } else if (next >= total) {
      next = index;
    }
    if (channels == 1) {
      const float a = s[index];
      const float v = a + (s[next] - a) * frac;
      out[i * 2] += v;
      out[i * 2 + 1] += v;
    } else {
      for (int ch = 0; ch < 2; ++ch) {
        const float a = s[index * channels + ch];
        out[i * 2 + ch] += a + (s[next * channels + ch] - a) * frac;
      }
    }
    position += rate;
  }
  n.position = position;
}

void Graph::mixChildren(NodeId id, float* out, std::size_t frames, std::size_t depth) noexcept {
  NodeId child = nodes_[id].firstChild;
  while (child != noNode) {
    // Read ahead, because mixNode() may finish a fade and unlink the child.
    const NodeId next = nodes_[child].next;
    mixNode(child, out, frames, depth);
    child = next;
  }
}

void Graph::mixNode(NodeId id, float* out, std::size_t frames, std::size_t depth) noexcept {
  if (depth >= maxDepth) {
    return;
  }
  Node& n = nodes_[id];
  // Slices are picked by depth, so siblings reuse one and a parent's is untouched: depth 2 starts
  // at float 512.
  float* own = scratch_.get() + depth * blockFrames * 2;
  std::memset(own, 0, frames * 2 * sizeof(float));
  if (n.kind == kindSource) {
    mixSource(n, own, frames);
  } else if (n.firstChild != noNode) {
    mixChildren(id, own, frames, depth + 1);
  }
  const bool fading = n.linkStep != 0;
  const double start = static_cast<double>(frame_);
  if (n.kind == kindPanner) {
    // Gains glide from the last position's to this one's over the block.
    const auto steps = static_cast<float>(frames);
    const float leftStep = static_cast<float>(n.target.left - n.current.left) / steps;
    const float rightStep = static_cast<float>(n.target.right - n.current.right) / steps;
    // The 0.5 turns the sum of both channels into their average. Steps are added before use, so
    // the last frame reaches the target gain.
    float l = static_cast<float>(n.current.left) * 0.5f;
    float r = static_cast<float>(n.current.right) * 0.5f;
    for (std::size_t i = 0; i < frames; ++i) {
      l += leftStep * 0.5f;
      r += rightStep * 0.5f;
      if (fading) {
        n.link = std::clamp(n.link + n.linkStep, 0.0f, 1.0f);
      }
      const float mono = (own[i * 2] + own[i * 2 + 1]) * n.link;
      out[i * 2] += mono * l;
      out[i * 2 + 1] += mono * r;
    }
    n.current = n.target;
  } else {
    const bool isGain = n.kind == kindGain;
    // One factor serves the whole block when neither the link nor the parameter moves; otherwise
    // each frame needs its own.
    const bool constant = !fading && (!isGain || n.gain.idle());
    if (constant) {
      const float g =
          isGain ? static_cast<float>(n.gain.advance(start / sampleRate)) * n.link : n.link;
      for (std::size_t i = 0; i < frames * 2; ++i) {
        out[i] += own[i] * g;
      }
    } else {
      float gains[blockFrames];
      if (isGain) {
        n.gain.fill(start, sampleRate, gains, frames);
      } else {
        std::fill(gains, gains + frames, 1.0f);
      }
      for (std::size_t i = 0; i < frames; ++i) {
        if (fading) {
          n.link = std::clamp(n.link + n.linkStep, 0.0f, 1.0f);
        }
        const float g = n.link * gains[i];
        out[i * 2] += own[i * 2] * g;
        out[i * 2 + 1] += own[i * 2 + 1] * g;
      }
    }
  }
  // 1/64 is exact in a float, so the clamped link lands on exactly 0 or 1 after a full fade of 64
  // frames.
  if (fading && ((n.linkStep < 0 && n.link <= 0) || (n.linkStep > 0 && n.link >= 1))) {
    if (n.linkStep < 0 && n.detachWhenSilent) {
      finishLink(id);
    } else {
      n.linkStep = 0;
    }
  }
  // finishLink() may have reset the node to kindNone above, and this test then passes over it.
  // endPosted holds the event to one, as an ended source is still visited in later blocks while
  // connected.
  if (n.kind == kindSource && n.ended && !n.endPosted && !n.freeWhenSilent) {
    n.endPosted = true;
    post({EventKind::ended, id});
  }
}

void Graph::render(float* out, std::size_t frames) noexcept {
  std::size_t resent = 0;
  while (resent < unpostedCount_ && events_->push(unposted_[resent])) {
    ++resent;
  }
  if (resent > 0) {
    std::copy(unposted_.begin() + static_cast<std::ptrdiff_t>(resent),
              unposted_.begin() + static_cast<std::ptrdiff_t>(unpostedCount_), unposted_.begin());
    unpostedCount_ -= resent;
  }
  while (auto command = commands_->pop()) {
    apply(*command);
  }
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(blockFrames, frames - done);
    float* block = out + done * 2;
    std::memset(block, 0, n * 2 * sizeof(float));
    mixChildren(0, block, n, 0);
    for (std::size_t i = 0; i < n * 2; ++i) {
      // clamp would let NaN through, as its comparisons are false, so NaN is turned into silence
      // first.
      const float v = block[i];
      block[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
    frame_ += n;
    done += n;
  }
  // Published once per call, after its last block; currentTime() therefore moves in steps of whole
  // render calls.
  publishedFrame_.store(frame_, std::memory_order_release);
}

std::vector<float> renderOffline(Graph& graph, double seconds) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
  std::vector<float> out(frames * 2);
  for (std::size_t done = 0; done < frames;) {
    graph.dispatchEvents();
    // Short blocks let callbacks act between them: 480 frames go as 128, 128, 128 and 96.
    const std::size_t n = std::min(Graph::blockFrames, frames - done);
    graph.render(out.data() + done * 2, n);
    done += n;
  }
  // Delivers what the final block posted.
  graph.dispatchEvents();
  return out;
}

} // namespace vrw::audio
