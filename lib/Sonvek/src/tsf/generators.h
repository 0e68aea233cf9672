// Generator numbers of the preset-data format, with their defaults and the ranges amounts are
// clamped to before a voice uses them.
#pragma once

#include <cstdint>

namespace sonvek::tsfkit {

enum Generator : int {
  kStartAddrsOffset       = 0,
  kEndAddrsOffset         = 1,
  kStartLoopOffset        = 2,
  kEndLoopOffset          = 3,
  kStartAddrsCoarseOffset = 4,
  kModLfoToPitch          = 5,
  kVibLfoToPitch          = 6,
  kModEnvToPitch          = 7,
  kInitialFilterFc        = 8,
  kInitialFilterQ         = 9,
  kModLfoToFilterFc       = 10,
  kModEnvToFilterFc       = 11,
  kEndAddrsCoarseOffset   = 12,
  kModLfoToVolume         = 13,
  kChorusSend             = 15,
  kReverbSend             = 16,
  kPan                    = 17,
  kDelayModLFO            = 21,
  kFreqModLFO             = 22,
  kDelayVibLFO            = 23,
  kFreqVibLFO             = 24,
  kDelayModEnv            = 25,
  kAttackModEnv           = 26,
  kHoldModEnv             = 27,
  kDecayModEnv            = 28,
  kSustainModEnv          = 29,
  kReleaseModEnv          = 30,
  kKeynumToModEnvHold     = 31,
  kKeynumToModEnvDecay    = 32,
  kDelayVolEnv            = 33,
  kAttackVolEnv           = 34,
  kHoldVolEnv             = 35,
  kDecayVolEnv            = 36,
  kSustainVolEnv          = 37,
  kReleaseVolEnv          = 38,
  kKeynumToVolEnvHold     = 39,
  kKeynumToVolEnvDecay    = 40,
  kInstrument             = 41,
  kKeyRange               = 43,
  kVelRange               = 44,
  kStartLoopOffsetCoarse  = 45,
  kKeynum                 = 46,
  kVelocity               = 47,
  kInitialAttenuation     = 48,
  kEndLoopOffsetCoarse    = 50,
  kCoarseTune             = 51,
  kFineTune               = 52,
  kSampleID               = 53,
  kSampleModes            = 54,
  kScaleTuning            = 56,
  kExclusiveClass         = 57,
  kOverridingRootKey      = 58,
  kGeneratorCount         = 61,
};

// Modulator sources the kit evaluates (whole source words: linear, unipolar, positive).
enum ModulatorSource : uint16_t {
  kNone           = 0,
  kNoteOnVelocity = 2,
  kNoteOnKey      = 3,
};

// The value a generator has when no zone sets it.
int generatorDefault(int oper);

// Clamps an amount into the generator's range; generators without a range pass unchanged.
double clampGenerator(int oper, double amount);

// Generators that only make sense beside a sample and are passed over in preset zones.
bool isSampleOnlyGenerator(int oper);

// Generators whose amounts are summed between preset and instrument level.
bool isAdditiveGenerator(int oper);

}  // namespace sonvek::tsfkit
