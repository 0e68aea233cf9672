#pragma once

// A particle system as the particle script defines it. The fields come with the particle
// subsystem; the tables and the global object only hand out pointers to it so far.
class ParticleFx {};
