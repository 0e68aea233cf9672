/*
 * Answers questions about a generator from its number alone: its default, its permitted range, and
 * whether it belongs to a sample or is summed between levels. The functions keep no state. Numbers
 * missing from a switch take its default branch, so a new generator has to be considered in each
 * of them.
 */
#include "generators.h"

#include <algorithm>

namespace sonvek::tsfkit {
namespace {

struct Range {
  int lo, hi;
};

// Fills r only when it returns true; on false r is left untouched and must not be read.
bool rangeOf(int oper, Range& r) {
  switch (oper) {
    case kModLfoToPitch:
    case kVibLfoToPitch:
    case kModEnvToPitch:
    case kModLfoToFilterFc:
    case kModEnvToFilterFc:
      r = {-12000, 12000};
      return true;
    case kInitialFilterFc:
      r = {1500, 13500};
      return true;
    case kInitialFilterQ:
      r = {0, 960};
      return true;
    case kModLfoToVolume:
      r = {-960, 960};
      return true;
    case kChorusSend:
    case kReverbSend:
      r = {0, 1000};
      return true;
    case kPan:
      r = {-500, 500};
      return true;
    case kDelayModLFO:
    case kDelayVibLFO:
    case kDelayModEnv:
    case kHoldModEnv:
    case kDelayVolEnv:
    case kHoldVolEnv:
      // In timecents, from about 1 ms (2 to the power of -10 seconds) to about 18 s; the range of
      // attack, decay and release below reaches about 100 s.
      r = {-12000, 5000};
      return true;
    case kFreqModLFO:
    case kFreqVibLFO:
      r = {-16000, 4500};
      return true;
    case kAttackModEnv:
    case kDecayModEnv:
    case kReleaseModEnv:
    case kAttackVolEnv:
    case kDecayVolEnv:
    case kReleaseVolEnv:
      r = {-12000, 8000};
      return true;
    case kSustainModEnv:
      r = {0, 1000};
      return true;
    case kSustainVolEnv:
      r = {0, 1440};
      return true;
    case kKeynumToModEnvHold:
    case kKeynumToModEnvDecay:
    case kKeynumToVolEnvHold:
    case kKeynumToVolEnvDecay:
      r = {-1200, 1200};
      return true;
    case kKeynum:
    case kVelocity:
    case kOverridingRootKey:
      // The lower bound is -1, not 0, so that the default for an unset key or velocity survives
      // clamping.
      r = {-1, 127};
      return true;
    case kInitialAttenuation:
      r = {0, 1440};
      return true;
    case kCoarseTune:
      r = {-120, 120};
      return true;
    case kFineTune:
      r = {-99, 99};
      return true;
    case kSampleModes:
      r = {0, 3};
      return true;
    case kScaleTuning:
      r = {0, 1200};
      return true;
    case kExclusiveClass:
      r = {0, 127};
      return true;
    default:
      return false;
  }
}

}  // namespace

int generatorDefault(int oper) {
  switch (oper) {
    case kInitialFilterFc:
      return 13500;
    case kDelayModLFO:
    case kDelayVibLFO:
    case kDelayModEnv:
    case kAttackModEnv:
    case kHoldModEnv:
    case kDecayModEnv:
    case kReleaseModEnv:
    case kDelayVolEnv:
    case kAttackVolEnv:
    case kHoldVolEnv:
    case kDecayVolEnv:
    case kReleaseVolEnv:
      // The shortest time the ranges allow, about 1 ms, rather than 0, which would mean a full
      // second in timecents.
      return -12000;
    case kKeynum:
    case kVelocity:
    case kOverridingRootKey:
      return -1;
    case kScaleTuning:
      // In cents per key, so neighbouring keys lie a semitone apart.
      return 100;
    default:
      return 0;
  }
}

double clampGenerator(int oper, double amount) {
  Range r;
  if (!rangeOf(oper, r)) return amount;
  // Compared as doubles, so fractions within the range are kept: a filter cutoff of 13600 becomes
  // 13500, while 9000.5 stays.
  return std::clamp(amount, double(r.lo), double(r.hi));
}

bool isSampleOnlyGenerator(int oper) {
  switch (oper) {
    case kStartAddrsOffset:
    case kEndAddrsOffset:
    case kStartLoopOffset:
    case kEndLoopOffset:
    case kStartAddrsCoarseOffset:
    case kEndAddrsCoarseOffset:
    case kStartLoopOffsetCoarse:
    case kEndLoopOffsetCoarse:
    case kKeynum:
    case kVelocity:
    case kSampleModes:
    case kExclusiveClass:
    case kOverridingRootKey:
      return true;
    default:
      return false;
  }
}

// Works by exclusion: numbers outside the table, sample-only generators and those listed below are
// refused, and what is left counts as additive. A new number that must not be summed therefore has
// to be listed here or among the sample-only ones.
bool isAdditiveGenerator(int oper) {
  if (oper < 0 || oper >= kGeneratorCount) return false;
  if (isSampleOnlyGenerator(oper)) return false;
  switch (oper) {
    case kInstrument:
    case kKeyRange:
    case kVelRange:
    case kSampleID:
    // The bare numbers from here on are those the Generator enum gives no name; without these
    // cases they would count as additive.
    case 14:
    case 18:
    case 19:
    case 20:
    case 42:
    case 49:
    case 55:
    case 59:
    case 60:
      return false;
    default:
      return true;
  }
}

}  // namespace sonvek::tsfkit
