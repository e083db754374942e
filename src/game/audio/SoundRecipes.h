// The game's sound recipes (gunshot, rotor_loop, music, ...), for the clip library to make the
// clips of data/sounds.json with:
//
//   auto clips = ClipLibrary::Load(assets, game::SoundRecipes());
#pragma once

#include "platform/audio/ClipSynth.h"

namespace gb::game {

const SynthRecipes& SoundRecipes();

}  // namespace gb::game
