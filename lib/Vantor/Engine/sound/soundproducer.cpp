/*
 * Keeps a producer's sample format and throws from the constructor unless it is mono or stereo.
 */
#include "soundproducer.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>

using namespace Vantor;

SoundProducer::SoundProducer(uint16_t frequency, uint16_t channels)
    : frequency(frequency), channels(channels) {
  if (channels != 1 && channels != 2) throw std::system_error(SoundErrc::InvalidChannelsCount);
}
