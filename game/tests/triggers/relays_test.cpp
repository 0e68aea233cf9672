/*
 * Fires trigger lists, code masters and message filters, and checks what they pass on. Delayed
 * events and the code master's results are read from the world's queue; undelayed ones reach a
 * recording trigger within the call. The worlds are not ticked, so queued events stay in place and
 * can be compared in order. The save tests load a relay's state into records with other target or
 * slave counts, and into entries written by hand for an older version or with a damaged count.
 */
#include <game/serialize.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/triggers/triggerrecords.h>
#include <world/triggers/codemaster.h>
#include <world/triggers/messagefilter.h>
#include <world/triggers/triggerlist.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using game_kit::RecordingTrigger;
using Kind = skarda::VirtualObjectType;

namespace {

std::shared_ptr<skarda::VTriggerList> listRecord(skarda::TriggerBatchMode mode,
                                                 std::vector<skarda::VTriggerList::Target> targets) {
  auto base = game_kit::triggerRecord("LIST", "");
  auto r    = std::make_shared<skarda::VTriggerList>();
  // Only the VTrigger part of the record is assigned. The type is set after this, since the
  // assignment has just overwritten it with the plain trigger's.
  static_cast<skarda::VTrigger&>(*r) = *base;
  r->type    = Kind::zCTriggerList;
  r->mode    = mode;
  r->targets = std::move(targets);
  return r;
}

// A receiver that notes the game time each event arrived at.
struct Receiver {
  // The record is declared before the trigger because members are initialised in declaration order
  // and t is built from *rec.
  std::shared_ptr<skarda::VTrigger> rec;
  RecordingTrigger t;
  Receiver(World& w, const char* name) : rec(game_kit::triggerRecord(name, "")), t(nullptr, w, *rec, Vob::Static) {}
};

TEST(TriggerList, AllWithCumulativeDelays) {
  World w("LIST.ZEN");
  Receiver a(w, "A"), b(w, "B"), c(w, "C");
  auto r = listRecord(skarda::TriggerBatchMode::ALL, {{"A", 1}, {"B", 2}, {"C", 0}});
  TriggerList list(nullptr, w, *r, Vob::Static);
  w.setTickCount(500);
  list.processEvent(TriggerEvent("LIST", "", TriggerEvent::T_Trigger));
  std::vector<uint64_t> barriers;
  // Each delay adds to the ones before it: 500 + 1000 = 1500, then + 2000 = 3500. C has no delay
  // of its own but still waits for B's, so it shares the barrier 3500.
  for (auto& e : w.objects().queuedEvents()) barriers.push_back(e.timeBarrier);
  EXPECT_EQ(barriers, (std::vector<uint64_t>{1500, 3500, 3500}));

  // A delay of 0 arrives within the call.
  auto now = listRecord(skarda::TriggerBatchMode::ALL, {{"C", 0}, {"A", -1}});
  TriggerList l2(nullptr, w, *now, Vob::Static);
  // The record carries the name LIST, so the second list is renamed to show that the emitter
  // passed on is the list's own name.
  l2.vobName = "L2";
  l2.processEvent(TriggerEvent("L2", "", TriggerEvent::T_Trigger));
  // The count is 1 because the first list's events are still queued; only the second list's
  // reached the receivers.
  EXPECT_EQ(c.t.received.size(), 1u);
  EXPECT_EQ(a.t.received.size(), 1u) << "a negative delay is none";
  EXPECT_EQ(c.t.received[0].emitter, "L2");
}

TEST(TriggerList, NextCyclesAndSaves) {
  World w("LIST.ZEN");
  Receiver a(w, "A"), b(w, "B");
  auto r = listRecord(skarda::TriggerBatchMode::NEXT, {{"A", 0}, {"B", 0}});
  // The id selects the save entry, so each record meant to load this save carries the same 9.
  r->id  = 9;
  TriggerList list(nullptr, w, *r, Vob::Static);
  // Three firings over two targets go to A, B and A, which leaves the index at 1.
  for (int i = 0; i < 3; ++i) list.processEvent(TriggerEvent("LIST", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(a.t.received.size(), 2u);
  EXPECT_EQ(b.t.received.size(), 1u);
  EXPECT_EQ(list.next, 1u);

  const auto zip = SavesKit::writeArchive([&](Serialize& s) { list.save(s); });
  TriggerList back(nullptr, w, *r, Vob::Static);
  {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    back.load(fin);
  }
  EXPECT_EQ(back.next, 1u);
  // A saved index past the targets wraps; an empty list keeps 0.
  list.next      = 7;
  // Index 7 fits no list used here. With two targets it wraps to 7 % 2 = 1; with none there is
  // nothing to divide by, and it stays 0.
  const auto big = SavesKit::writeArchive([&](Serialize& s) { list.save(s); });
  for (bool empty : {false, true}) {
    auto rr = listRecord(skarda::TriggerBatchMode::NEXT, empty ? std::vector<skarda::VTriggerList::Target>{}
                                                               : std::vector<skarda::VTriggerList::Target>{{"A", 0}, {"B", 0}});
    rr->id  = 9;
    TriggerList l(nullptr, w, *rr, Vob::Static);
    Vantor::MemReader in(big);
    Serialize fin(in);
    l.load(fin);
    EXPECT_EQ(l.next, empty ? 0u : 1u);
    // Firing once more shows that the restored index can be used, and that an empty list copes
    // with being fired.
    l.processEvent(TriggerEvent("LIST", "", TriggerEvent::T_Trigger));
  }
}

// A slave is recognised by the emitter name of the event that reaches the master. Success goes to
// WIN and failure to LOSE.
std::shared_ptr<skarda::VCodeMaster> masterRecord(bool ordered, bool firstFalse) {
  auto r                    = std::make_shared<skarda::VCodeMaster>();
  r->type                   = Kind::zCCodeMaster;
  r->id                     = 4;
  r->vob_name               = "MASTER";
  r->target                 = "WIN";
  r->failure_target         = "LOSE";
  r->ordered                = ordered;
  r->first_false_is_failure = firstFalse;
  r->slaves                 = {"A", "B"};
  return r;
}

TEST(CodeMaster, SlaveSequences) {
  // Without an order, a repeated slave counts once: A, A, B wins only at B. With an order,
  // firstFalse decides when a mistake is reported: with it a leading B loses at once, without it
  // the failure is sent when the sequence B, A is complete.
  struct Case {
    bool ordered, firstFalse;
    std::vector<std::string> firings;
    std::vector<std::string> sent;  // in queue order
  } cases[] = {
      {false, false, {"A", "A", "B"}, {"WIN"}},
      {false, false, {"B", "A"}, {"WIN"}},
      {false, false, {"A", "", "X", "B"}, {"WIN"}},  // only slaves count
      {true, false, {"A", "B"}, {"WIN"}},
      {true, true, {"B"}, {"LOSE"}},
      {true, false, {"B", "A"}, {"LOSE"}},
      {true, true, {"B", "A", "B"}, {"LOSE", "WIN"}},  // the cycle starts again after a failure
  };
  for (const auto& c : cases) {
    World w("CM.ZEN");
    CodeMaster m(nullptr, w, *masterRecord(c.ordered, c.firstFalse), Vob::Static);
    for (const auto& f : c.firings) m.processEvent(TriggerEvent("MASTER", f, TriggerEvent::T_Trigger));
    std::vector<std::string> sent;
    for (auto& e : w.objects().queuedEvents()) sent.push_back(e.target);
    EXPECT_EQ(sent, c.sent) << "ordered " << c.ordered << " firstFalse " << c.firstFalse;
    // EXPECT lets the test run on after a mismatch, so the index is guarded against an empty
    // queue.
    if (!sent.empty()) {
      EXPECT_EQ(w.objects().queuedEvents()[0].emitter, "MASTER");
    }
  }
}

TEST(CodeMaster, LogsUnsupportedCancelAndSaves) {
  World w("CM.ZEN");
  auto r                 = masterRecord(false, false);
  r->untriggered_cancels = true;
  game_kit::LogCapture log;
  CodeMaster m(nullptr, w, *r, Vob::Static);
  EXPECT_TRUE(log.has(Vantor::Log::Debug, "zCCodeMaster::untriggeredCancels is not implemented. Vob: \"MASTER\""));
  // Firing B alone leaves the second key set and a count of 1, and that is the state being saved.
  m.processEvent(TriggerEvent("MASTER", "B", TriggerEvent::T_Trigger));
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { m.save(s); });

  // The save holds two keys. With one slave the list is cut, with three it grows, and the count
  // stays 1 either way. Version 48 has no count, so it loads as 0 even though a key is set.
  struct Case {
    uint16_t version;
    size_t slaves;
    uint32_t count;
  } cases[] = {{49, 2, 1}, {48, 2, 0}, {49, 1, 1}, {49, 3, 1}};
  for (const auto& c : cases) {
    auto rr = masterRecord(false, false);
    // Resizing cuts the slaves down to A or fills them up with Z.
    rr->slaves.resize(c.slaves, "Z");
    CodeMaster back(nullptr, w, *rr, Vob::Static);
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setVersion(c.version);
    if (c.version < 49) {
      // Written by this version, the save has no count; read what it holds.
      const auto old = SavesKit::writeArchive([&](Serialize& s) {
        s.setEntry("worlds/", "CM.ZEN", "/mobsi/", uint32_t(4), "/data");
        s.write(uint8_t(m.vobType), m.transform(), m.localTransform());
        s.write(uint32_t(0), uint32_t(1), uint8_t(0), uint64_t(0));
        TriggerEvent().save(s);
        // Two keys follow their number, the second of them set, and the entry ends there, without
        // the count that version 49 adds.
        s.write(uint8_t(0), uint32_t(2), uint8_t(0), uint8_t(1));
      });
      Vantor::MemReader oin(old);
      Serialize ofin(oin);
      ofin.setVersion(c.version);
      back.load(ofin);
    } else {
      back.load(fin);
    }
    SCOPED_TRACE(testing::Message() << c.version << " slaves " << c.slaves);
    EXPECT_EQ(back.keys.size(), c.slaves) << "resized to the level's slaves";
    EXPECT_EQ(back.count, c.count);
    // A master cut down to one slave has no second key to look at.
    if (c.slaves >= 2) {
      EXPECT_TRUE(back.keys[1]);
    }
  }

  // A count larger than the bytes left fails before anything is sized by it.
  const auto bad = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("worlds/", "CM.ZEN", "/mobsi/", uint32_t(4), "/data");
    s.write(uint8_t(m.vobType), m.transform(), m.localTransform());
    s.write(uint32_t(0), uint32_t(1), uint8_t(0), uint64_t(0));
    TriggerEvent().save(s);
    // The entry announces 0xFFFFFFF0 keys and then ends. Sizing a list by that number would ask
    // for about four billion entries.
    s.write(uint8_t(0), uint32_t(0xFFFFFFF0));
  });
  CodeMaster back(nullptr, w, *r, Vob::Static);
  Vantor::MemReader in(bad);
  Serialize fin(in);
  EXPECT_THROW(back.load(fin), std::exception);
}

TEST(MessageFilter, MapsActionsAtOnce) {
  struct Case {
    skarda::MessageFilterAction a;
    TriggerEvent::Type in;
    bool enabledAfter;
    size_t fired, untriggered;
  } cases[] = {
      {skarda::MessageFilterAction::ENABLE, TriggerEvent::T_Trigger, true, 0, 0},
      {skarda::MessageFilterAction::TRIGGER, TriggerEvent::T_Untrigger, false, 0, 0},  // target disabled
      {skarda::MessageFilterAction::TOGGLE, TriggerEvent::T_Trigger, true, 0, 0},
      {skarda::MessageFilterAction::DISABLE, TriggerEvent::T_Trigger, false, 0, 0},
      {skarda::MessageFilterAction::NONE, TriggerEvent::T_Trigger, false, 0, 0},
  };
  for (const auto& c : cases) {
    World w("MF.ZEN");
    auto trec           = game_kit::triggerRecord("GATE", "");
    // The target starts disabled, so ENABLE and TOGGLE have a visible effect, while a passed-on
    // TRIGGER changes nothing about its state.
    trec->start_enabled = false;
    RecordingTrigger gate(nullptr, w, *trec, Vob::Static);
    auto r        = std::make_shared<skarda::VMessageFilter>();
    r->type       = Kind::zCMessageFilter;
    r->vob_name   = "FILTER";
    r->target     = "GATE";
    // Both incoming kinds map to the same action, so a row's result depends on the action and not
    // on the event that was sent.
    r->on_trigger = r->on_untrigger = c.a;
    MessageFilter f(nullptr, w, *r, Vob::Static);
    f.processEvent(TriggerEvent("FILTER", "", c.in));
    EXPECT_EQ(gate.isEnabled(), c.enabledAfter) << int(c.a) << " within the call";
    // An empty queue shows that the filter delivered its message directly, with nothing waiting
    // for a later tick.
    EXPECT_TRUE(w.objects().queuedEvents().empty());
  }
  // Enabled target: untrigger turned into a trigger fires it.
  World w("MF.ZEN");
  auto trec = game_kit::triggerRecord("GATE", "");
  RecordingTrigger gate(nullptr, w, *trec, Vob::Static);
  auto r          = std::make_shared<skarda::VMessageFilter>();
  r->type         = Kind::zCMessageFilter;
  r->vob_name     = "FILTER";
  r->target       = "GATE";
  // The mapping is crossed: an incoming untrigger leaves as a trigger and an incoming trigger as
  // an untrigger. Sending one of each gives the gate one entry in each of its records.
  r->on_untrigger = skarda::MessageFilterAction::TRIGGER;
  r->on_trigger   = skarda::MessageFilterAction::UNTRIGGER;
  MessageFilter f(nullptr, w, *r, Vob::Static);
  f.processEvent(TriggerEvent("FILTER", "", TriggerEvent::T_Untrigger));
  f.processEvent(TriggerEvent("FILTER", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(gate.received.size(), 1u);
  EXPECT_EQ(gate.untriggers.size(), 1u);
}

}  // namespace
