/*
 * Checks deferred destruction: handles are moved into queues and their objects die when the queue
 * is released. Fake handles write each death to a shared log, which lets the tests compare exact
 * release order and the moment a frame slot lets go. The last test sends real device handles
 * through the resource manager, switching slots between batches.
 */
#include "gamegpu.h"

#include "utils/deletequeue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gamegpu::GameGpu;

// A handle that writes its name into a shared log when the object it holds dies.
template <char Kind>
struct Fake {
  Fake() = default;
  Fake(std::vector<std::string>* log, int id) : log(log), id(id) {}
  // Nulling the source's log leaves one owner per object; otherwise each moved-from temporary
  // would log a death of its own.
  Fake(Fake&& o) noexcept : log(std::exchange(o.log, nullptr)), id(o.id) {}
  Fake& operator=(Fake&& o) noexcept {
    // The object being overwritten dies here, before its log and id are replaced.
    die();
    log = std::exchange(o.log, nullptr);
    id  = o.id;
    return *this;
  }
  ~Fake() { die(); }
  void die() {
    if (log != nullptr) log->push_back(std::string(1, Kind) + std::to_string(id));
    // A second die(), such as the destructor's after an assignment, then logs nothing.
    log = nullptr;
  }
  std::vector<std::string>* log = nullptr;
  int id                        = 0;
};

TEST(ResourcesDeleteQueue, KindByKindEachFrontToBack) {
  // Declared before the queue so that it outlives it: fakes still queued at scope exit write here.
  std::vector<std::string> log;
  BasicDeleteQueue<Fake<'s'>, Fake<'i'>, Fake<'a'>, Fake<'z'>, Fake<'d'>, Fake<'r'>> q;
  // Queued in mixed order; released in the fixed kind order.
  q.push(Fake<'r'>(&log, 1));
  q.push(Fake<'d'>(&log, 1));
  q.push(Fake<'z'>(&log, 1));
  q.push(Fake<'a'>(&log, 1));
  q.push(Fake<'i'>(&log, 1));
  for (int i = 1; i <= 3; ++i) q.push(Fake<'s'>(&log, i));
  // Queued last, r2 comes out behind r1, though r1 went in before all other kinds.
  q.push(Fake<'r'>(&log, 2));
  ASSERT_TRUE(log.empty());
  q.release();
  EXPECT_EQ(log, (std::vector<std::string>{"s1", "s2", "s3", "i1", "a1", "z1", "d1", "r1", "r2"}));
  EXPECT_TRUE(q.ssbo.empty());
  EXPECT_TRUE(q.rtas.empty());
  log.clear();
  q.release();
  EXPECT_TRUE(log.empty());
}

TEST(ResourcesDeleteQueue, QueuedInOneSlotDiesWhenThatSlotComesRound) {
  using Q = BasicDeleteQueue<Fake<'s'>, Fake<'i'>, Fake<'a'>, Fake<'z'>, Fake<'d'>, Fake<'r'>>;
  std::vector<std::string> log;
  Q q[2];
  uint8_t current = 0;
  FrameSlots<Q>::recycle(q, current, Fake<'s'>(&log, 1));
  // Moving to slot 1 releases what slot 1 held, which is nothing yet; s1 keeps waiting in slot 0.
  EXPECT_TRUE(FrameSlots<Q>::reset(q, current, 1));
  EXPECT_EQ(current, 1);
  EXPECT_TRUE(log.empty());
  FrameSlots<Q>::recycle(q, current, Fake<'s'>(&log, 2));
  EXPECT_TRUE(FrameSlots<Q>::reset(q, current, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"s1"}));
  EXPECT_TRUE(FrameSlots<Q>::reset(q, current, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"s1"}));
  // With two slots, index 2 is refused: current stays 0 and s2 stays queued in slot 1.
  EXPECT_FALSE(FrameSlots<Q>::reset(q, current, 2));
  EXPECT_EQ(current, 0);
  EXPECT_TRUE(FrameSlots<Q>::reset(q, current, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"s1", "s2"}));
}

using ResourcesRecycle = GameGpu;

// The real handle types through the queues: validation stays clean and nothing leaks.
TEST_F(ResourcesRecycle, EveryKindOfDeviceHandle) {
  start();
  Vantor::StorageBuffer buf = dev->ssbo(Vantor::Uninitialized, 64);
  ASSERT_FALSE(buf.isEmpty());
  Resources::resetRecycled(0);
  Resources::recycle(std::move(buf));
  EXPECT_TRUE(buf.isEmpty());

  // An empty handle is no work at all.
  Resources::recycle(Vantor::StorageBuffer());
  Resources::recycle(Vantor::StorageImage());
  Resources::recycle(Vantor::Attachment());
  Resources::recycle(Vantor::ZBuffer());
  Resources::recycle(Vantor::DescriptorArray());
  Resources::recycle(Vantor::AccelerationStructure());

  auto img = dev->image2d(Vantor::TextureFormat::RGBA8, 4, 4, false);
  auto att = dev->attachment(Vantor::TextureFormat::RGBA8, 4, 4, false);
  auto zb  = dev->zbuffer(Vantor::TextureFormat::Depth32F, 4, 4);
  // The buffer waits in slot 0 while the three images go into slot 1, so the resets below reach
  // both batches.
  Resources::resetRecycled(1);
  Resources::recycle(std::move(img));
  Resources::recycle(std::move(att));
  Resources::recycle(std::move(zb));
  Resources::resetRecycled(0);
  Resources::resetRecycled(0);
  Resources::resetRecycled(1);
  // Whatever is still queued dies with the manager.
  Resources::recycle(dev->ssbo(Vantor::Uninitialized, 16));
}

}  // namespace
