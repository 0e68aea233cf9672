#pragma once

// Whether the running game is the second edition, whose rules differ from the first's in many
// small places. Without a game object (tools, tests) the second edition's rules apply.
bool secondEdition();
