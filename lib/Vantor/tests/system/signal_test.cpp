#include <Vantor/system/vantorsignal.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vantor;

namespace {

using Trace = std::vector<std::string>;

// A slot target that writes its name into a shared trace, so tests can read the call order.
struct Listener {
  Trace* trace;
  std::string name;

  void onValue(int v) { trace->push_back(name + ":" + std::to_string(v)); }
  void onValueConst(int v) const { trace->push_back(name + "(c):" + std::to_string(v)); }
};

// Another record type (different object type), to mix record sizes and tables in one block.
struct OtherListener {
  Trace* trace;
  long pad[3] = {};
  void onValue(int v) { trace->push_back("other:" + std::to_string(v)); }
};

TEST(Signal, CallsSlotsInConnectionOrderAndRemovesOnlyTheFirstEqualSlot) {
  Trace trace;
  Listener a{&trace, "a"}, b{&trace, "b"};
  Signal<void(int)> sig;
  sig.bind(&a, &Listener::onValue);
  sig.bind(&b, &Listener::onValue);
  sig.bind(&a, &Listener::onValue);

  sig(1);
  EXPECT_EQ(trace, (Trace{"a:1", "b:1", "a:1"}));

  trace.clear();
  sig.ubind(&a, &Listener::onValue);
  sig(2);
  EXPECT_EQ(trace, (Trace{"b:2", "a:2"}));

  // Same object, other function; other object, same function: neither is the bound slot.
  trace.clear();
  Listener c{&trace, "c"};
  sig.ubind(&c, &Listener::onValue);
  sig.ubind(&b, &Listener::onValueConst);
  sig(3);
  EXPECT_EQ(trace, (Trace{"b:3", "a:3"}));

  trace.clear();
  sig.ubind(&b, &Listener::onValue);
  sig.ubind(&a, &Listener::onValue);
  sig(4);
  EXPECT_TRUE(trace.empty());
  sig.bind(&c, &Listener::onValue);
  sig(5);
  EXPECT_EQ(trace, (Trace{"c:5"}));
}

TEST(Signal, EmittingWithoutSlotsDoesNothing) {
  Signal<void(int)> never;
  never(1);
  Trace trace;
  Listener a{&trace, "a"};
  never.ubind(&a, &Listener::onValue);
  never(2);
  EXPECT_TRUE(trace.empty());
}

// Disconnects itself from the signal the first time it is called.
struct SelfRemover {
  Signal<void(int)>* sig;
  Trace* trace;
  void onValue(int v) {
    trace->push_back("self:" + std::to_string(v));
    sig->ubind(this, &SelfRemover::onValue);
  }
};

TEST(Signal, SlotThatDisconnectsItselfRunsToTheEndOfThatEmissionOnly) {
  Trace trace;
  Signal<void(int)> sig;
  Listener before{&trace, "before"}, after{&trace, "after"};
  SelfRemover self{&sig, &trace};
  sig.bind(&before, &Listener::onValue);
  sig.bind(&self, &SelfRemover::onValue);
  sig.bind(&after, &Listener::onValue);

  sig(1);
  EXPECT_EQ(trace, (Trace{"before:1", "self:1", "after:1"}));
  trace.clear();
  sig(2);
  EXPECT_EQ(trace, (Trace{"before:2", "after:2"}));
}

// Connects `late` to the signal each time it runs.
struct Connector {
  Signal<void(int)>* sig;
  Listener* late;
  Trace* trace;
  void onValue(int v) {
    trace->push_back("connector:" + std::to_string(v));
    sig->bind(late, &Listener::onValue);
  }
};

TEST(Signal, SlotConnectedDuringAnEmissionFirstRunsInTheNext) {
  Trace trace;
  Signal<void(int)> sig;
  Listener late{&trace, "late"};
  Connector connector{&sig, &late, &trace};
  sig.bind(&connector, &Connector::onValue);

  sig(1);
  EXPECT_EQ(trace, (Trace{"connector:1"}));
  trace.clear();
  sig(2);
  EXPECT_EQ(trace, (Trace{"connector:2", "late:2"}));
}

TEST(Signal, CopiesShareSlotsUntilOneOfThemChanges) {
  Trace trace;
  Listener a{&trace, "a"}, b{&trace, "b"};
  Signal<void(int)> original;
  original.bind(&a, &Listener::onValue);

  Signal<void(int)> copy(original);
  copy(1);
  EXPECT_EQ(trace, (Trace{"a:1"}));

  trace.clear();
  copy.bind(&b, &Listener::onValue);
  original(2);
  copy(3);
  EXPECT_EQ(trace, (Trace{"a:2", "a:3", "b:3"}));

  trace.clear();
  Signal<void(int)> second(original);
  second.ubind(&a, &Listener::onValue);
  original(4);
  second(5);
  EXPECT_EQ(trace, (Trace{"a:4"}));
}

TEST(Signal, DisconnectingTheMiddleOfMixedRecordsFromASharedBlockKeepsTheOthers) {
  Trace trace;
  Listener a{&trace, "a"};
  const Listener k{&trace, "k"};
  OtherListener other{&trace};
  Signal<void(int)> sig;
  sig.bind(&a, &Listener::onValue);
  sig.bind(&other, &OtherListener::onValue);
  sig.bind(&k, &Listener::onValueConst);

  Signal<void(int)> shared(sig);
  sig.ubind(&other, &OtherListener::onValue);
  sig(1);
  shared(2);
  EXPECT_EQ(trace, (Trace{"a:1", "k(c):1", "a:2", "other:2", "k(c):2"}));

  // Owned block this time, and the const slot removed through its own overload.
  trace.clear();
  shared.ubind(&k, &Listener::onValueConst);
  shared(3);
  EXPECT_EQ(trace, (Trace{"a:3", "other:3"}));
}

TEST(Signal, MoveAssignmentExchangesSlotListsAndMoveLeavesTheSourceEmpty) {
  Trace trace;
  Listener a{&trace, "a"}, b{&trace, "b"};
  Signal<void(int)> x, y;
  x.bind(&a, &Listener::onValue);
  y.bind(&b, &Listener::onValue);
  x = std::move(y);
  x(1);
  y(2);
  EXPECT_EQ(trace, (Trace{"b:1", "a:2"}));

  trace.clear();
  Signal<void(int)> z(std::move(x));
  x(3);
  z(4);
  EXPECT_EQ(trace, (Trace{"b:4"}));
}

struct Base {
  Trace* trace;
  virtual ~Base() = default;
  virtual void hit(int) { trace->push_back("base"); }
};
struct Derived : Base {
  void hit(int) override { trace->push_back("derived"); }
};

TEST(Signal, MemberFunctionsOfABaseDispatchVirtually) {
  Trace trace;
  Derived d;
  d.trace = &trace;
  Signal<void(int)> sig;
  sig.bind(&d, &Base::hit);
  sig(0);
  EXPECT_EQ(trace, (Trace{"derived"}));
  sig.ubind(&d, &Base::hit);
  sig(0);
  EXPECT_EQ(trace.size(), 1u);
}

TEST(Signal, ASignalBoundToAnotherForwardsItsEmissions) {
  Trace trace;
  Listener a{&trace, "a"};
  Signal<void(int)> target, source;
  target.bind(&a, &Listener::onValue);
  source.bind(&target, &Signal<void(int)>::operator());
  source(7);
  EXPECT_EQ(trace, (Trace{"a:7"}));
}

struct Adder {
  int by;
  void add(int& total) { total += by; }
};

TEST(Signal, ReferenceArgumentsReachEverySlotAsTheSameObject) {
  Adder one{1}, ten{10};
  Signal<void(int&)> sig;
  sig.bind(&one, &Adder::add);
  sig.bind(&ten, &Adder::add);
  int total = 0;
  sig(total);
  EXPECT_EQ(total, 11);
}

// Owns the signal it is connected to and destroys it (and itself) from inside the emission.
struct Owner {
  Signal<void(int)> sig;
  std::unique_ptr<Owner>* self;
  Trace* trace;
  void die(int) {
    trace->push_back("die");
    self->reset();
  }
};

TEST(Signal, SlotMayDestroyTheSignalItIsCalledFrom) {
  Trace trace;
  Listener a{&trace, "a"};
  auto owner   = std::make_unique<Owner>();
  owner->self  = &owner;
  owner->trace = &trace;
  owner->sig.bind(owner.get(), &Owner::die);
  owner->sig.bind(&a, &Listener::onValue);
  Owner* raw = owner.get();
  raw->sig(1);  // the sanitizers catch a walk over freed slots
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(trace, (Trace{"die", "a:1"}));
}

struct Thrower {
  void fail(int) { throw std::runtime_error("slot failed"); }
};

TEST(Signal, ASlotThatThrowsReleasesTheEmissionsHold) {
  Trace trace;
  Thrower t;
  Listener a{&trace, "a"};
  {
    Signal<void(int)> sig;
    sig.bind(&t, &Thrower::fail);
    sig.bind(&a, &Listener::onValue);
    EXPECT_THROW(sig(1), std::runtime_error);
    // The slot after the thrower was not reached; the signal itself goes on working.
    sig.ubind(&t, &Thrower::fail);
    sig(2);
  }  // the leak checker reports the block if the emission kept its reference
  EXPECT_EQ(trace, (Trace{"a:2"}));
}

}  // namespace
