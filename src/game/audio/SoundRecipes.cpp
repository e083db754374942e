// The game's sound recipes: how each kind of clip in data/sounds.json is put together from the
// synthesiser's building blocks (platform/audio/SynthDsp.h). docs/audio.md lists the recipes and
// their parameters.
#include "game/audio/SoundRecipes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/SynthDsp.h"

namespace gb::game {

using namespace gb::synth;

namespace {

// ---- weapons ---------------------------------------------------------------------------------

// A shot: a bright crack, a low-passed blast, a pitched body thump and a room tail; echoes for
// the long guns.
SynthResult Gunshot(SynthParams& p, SynthContext& c) {
  // Each Num call gives a parameter's name, its default and then its lowest and highest value. The
  // lower bounds of the decay times stay above zero because those times are divisors in the
  // envelopes below.
  const float duration = p.Num("duration", 0.9f, 0.05f, 5);
  const float crackDecay = p.Num("crackDecay", 0.012f, 0.001f, 0.3f);
  const float crackCutoff = p.Num("crackCutoff", 4500, 300, 16000);
  const float crackLevel = p.Num("crackLevel", 1.0f, 0, 3);
  const float blastDecay = p.Num("blastDecay", 0.06f, 0.005f, 1);
  const float blastCutoff = p.Num("blastCutoff", 2500, 100, 14000);
  const float blastLevel = p.Num("blastLevel", 1.0f, 0, 3);
  const float body = p.Num("body", 110, 20, 1000);
  const float bodyDecay = p.Num("bodyDecay", 0.09f, 0.005f, 1);
  const float bodyLevel = p.Num("bodyLevel", 0.8f, 0, 3);
  const float drive = p.Num("drive", 2.5f, 0.1f, 10);
  const float tail = p.Num("tail", 0.5f, 0, 5);
  const float tailLevel = p.Num("tailLevel", 0.3f, 0, 1.5f);
  const float echoDelay = p.Num("echoDelay", 0, 0, 1.5f);
  const float echoLevel = p.Num("echoLevel", 0, 0, 1);
  const float mechanical = p.Num("mechanical", 0, 0, 1);
  const float mechanicalDelay = p.Num("mechanicalDelay", 0.12f, 0, 2);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  // blastF gets no cutoff here because the loop retunes it on every sample. The other two filters
  // keep one setting for the whole shot.
  Svf crackF, blastF, mechF;
  crackF.Set(crackCutoff, 0.7f, c.sr);
  mechF.Set(3600, 12, c.sr);
  Oscillator bodyOsc;
  // Dividing by tanh(drive) makes an input of 1 come out as 1 whatever the drive. With a drive of
  // 2.5 an input of 0.5 becomes about 0.86, so the quieter parts are lifted while the peaks stay
  // close to 1.
  const float driveNorm = std::tanh(drive);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    // One noise sample feeds the crack, the blast and the mechanism, so the layers belong to the
    // same burst. Drawing separately for each would also change the random sequence, and with it
    // the sound.
    const float w = c.White();
    const float crack = crackF.Hp(w) * AttackDecay(t, 0.0003f, crackDecay) * crackLevel;
    // The blast gets duller as it fades: its cutoff starts at blastCutoff and sinks towards a
    // quarter of it. With the defaults that is 2500 Hz at the start and about 1315 Hz after 0.09
    // s.
    blastF.Set(blastCutoff * (0.25f + 0.75f * std::exp(-t / (blastDecay * 1.5f))), 0.8f, c.sr);
    const float blast = blastF.Lp(w) * NoiseGain(blastCutoff, c.sr) * 0.5f *
                        AttackDecay(t, 0.0008f, blastDecay) * blastLevel;
    // The body starts at three times its pitch and drops within milliseconds, which gives the
    // punch: 330 Hz at the start, about 191 Hz after 6 ms, then towards 110 Hz.
    const float hz = body * (1 + 2.0f * std::exp(-t / 0.006f));
    const float thump = bodyOsc.Sine(hz, c.sr) * AttackDecay(t, 0.001f, bodyDecay) * bodyLevel;
    float x = std::tanh(drive * (crack + blast + thump)) / driveNorm;
    // The action cycling (bolt or slide) a moment after the shot.
    const float tm = t - mechanicalDelay;
    // The test on tm is needed because the exponentials would grow instead of decay before the
    // delay has passed. A burst of about 1.5 ms excites the narrow filter, which rings on after
    // it. The result is added after the tanh, so the drive does not squash it.
    if (mechanical > 0 && tm >= 0)
      x += mechF.Bp(w * std::exp(-tm / 0.0015f)) * 4 * mechanical * std::exp(-tm / 0.03f);
    out[i] = x;
  }
  // The room is added on top of the dry sound, sample by sample and in place. A tail of 0 leaves
  // the reverb out altogether.
  if (tail > 0) {
    Reverb room(c.sr, tail, 0.45f);
    for (float& v : out) v += tailLevel * room.Process(v);
  }
  if (echoDelay > 0 && echoLevel > 0) {
    // Slap-back off distant terrain, duller each time.
    const size_t d = c.Samples(echoDelay);
    Svf dull;
    dull.Set(1800, 0.7f, c.sr);
    // Reads samples that already contain earlier echoes, so the repeats build up by themselves: a
    // delay of 0.3 s and a level of 0.5 give echoes at 0.3, 0.6 and 0.9 s with levels 0.5, 0.25
    // and 0.125, before the filter dulls them. Starting at d keeps i - d from going below zero,
    // and a delay longer than the sound adds nothing.
    for (size_t i = d; i < n; ++i) out[i] += echoLevel * dull.Lp(out[i - d]);
  }
  // Has to follow the reverb and the echoes, which would otherwise put sound back into the faded
  // end.
  FadeOut(out, c.Samples(0.03f));
  // The flag is false for sounds that play through once; the recipes whose end joins their
  // beginning return true.
  return {std::move(out), false};
}

// Rocket launch: an ignition thump, then a band-passed whoosh whose centre sweeps up and falls
// away as the rocket leaves, over a rough motor roar.
SynthResult Rocket(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 1.8f, 0.2f, 6);
  const float startHz = p.Num("startHz", 400, 50, 8000);
  const float peakHz = p.Num("peakHz", 2600, 50, 12000);
  const float endHz = p.Num("endHz", 500, 50, 8000);
  const float rise = p.Num("rise", 0.12f, 0.005f, 2);
  const float hold = p.Num("hold", 0.25f, 0, 3);
  const float release = p.Num("release", 0.6f, 0.02f, 4);
  const float q = p.Num("q", 1.1f, 0.2f, 10);
  const float roar = p.Num("roar", 0.6f, 0, 2);
  const float ignition = p.Num("ignition", 0.8f, 0, 2);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  Svf whooshF, roarF, flutterF, igniteF;
  roarF.Set(350, 0.7f, c.sr);
  // Little noise gets through a 30 Hz low-pass, hence the factor of 25 in the loop. The clamp
  // there keeps the flutter between 0.5 and 1 however far the filtered noise swings.
  flutterF.Set(30, 0.7f, c.sr);
  igniteF.Set(1200, 0.7f, c.sr);
  Oscillator thump;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float w = c.White();
    // Both branches give peakHz at t = rise, so the sweep has no jump. With the defaults it climbs
    // from 400 to 2600 Hz in 0.12 s and has fallen to about 1273 Hz at 0.57 s.
    const float centre = t < rise ? startHz + (peakHz - startHz) * Smoothstep(t / rise)
                                  : endHz + (peakHz - endHz) * std::exp(-(t - rise) / 0.45f);
    whooshF.Set(centre, q, c.sr);
    // A 20 ms ramp avoids a click at the start; the level then stays full until hold and falls to
    // about 37 % after each further release seconds.
    const float env =
        (t < 0.02f ? t / 0.02f : 1.0f) * (t < hold ? 1.0f : std::exp(-(t - hold) / release));
    // Motor flutter: slow random amplitude wobble.
    const float flutter = 0.75f + 0.25f * std::clamp(flutterF.Lp(w) * 25, -1.0f, 1.0f);
    const float whoosh = whooshF.Bp(w) * 1.6f;
    // Draws its own noise, so the motor does not move in step with the whoosh that w drives.
    const float motor = roarF.Lp(c.White()) * NoiseGain(350, c.sr) * 0.5f * roar;
    // The ignition has its own short envelope and is added outside env and flutter. Its tone drops
    // from 160 Hz towards 70 Hz while the launch noise is still ramping up.
    const float ign = (thump.Sine(70 + 90 * std::exp(-t / 0.02f), c.sr) * 0.8f +
                       igniteF.Lp(w) * NoiseGain(1200, c.sr) * 0.4f) *
                      AttackDecay(t, 0.001f, 0.07f) * ignition;
    // tanh keeps the sum of the layers within -1 and 1.
    out[i] = std::tanh(1.4f * ((whoosh + motor) * env * flutter + ign));
  }
  FadeOut(out, c.Samples(0.05f));
  return {std::move(out), false};
}

// A prop knocking into something: a short filtered contact click that rings the body's own
// modes (a handful of decaying sines whose spacing says wood, steel, rubber or stone), with a
// little low thud for weight. Modes above the first are spread by "spread" and damp faster.
SynthResult Knock(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 0.35f, 0.05f, 3);
  const float baseHz = p.Num("baseHz", 220, 20, 5000);
  const float spread = p.Num("spread", 2.3f, 1.01f, 8);
  // Read as a number and cut down to a whole one, so 4.9 means four modes. The lower bound of 1
  // keeps at least the base mode.
  const int modes = static_cast<int>(p.Num("modes", 4, 1, 8));
  const float ring = p.Num("ring", 0.08f, 0.003f, 2);
  const float ringFalloff = p.Num("ringFalloff", 0.6f, 0.1f, 1);
  const float clickCutoff = p.Num("clickCutoff", 2500, 100, 16000);
  const float clickDecay = p.Num("clickDecay", 0.004f, 0.0005f, 0.1f);
  const float clickLevel = p.Num("clickLevel", 0.6f, 0, 3);
  const float thudHz = p.Num("thudHz", 90, 20, 500);
  const float thudLevel = p.Num("thudLevel", 0.5f, 0, 3);
  const float thudDecay = p.Num("thudDecay", 0.03f, 0.003f, 1);
  const float rattle = p.Num("rattle", 0, 0, 2);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  Svf clickF, rattleF;
  clickF.Set(clickCutoff, 0.8f, c.sr);
  rattleF.Set(clickCutoff * 0.6f, 1.5f, c.sr);
  std::vector<Oscillator> osc(static_cast<size_t>(modes));
  std::vector<float> hz(osc.size()), tau(osc.size()), level(osc.size());
  // Each mode lies spread times above the one before: with the defaults 220, 506, 1164 and 2677
  // Hz, before the small random shift. The shift is drawn once per mode, so the pitches hold
  // steady while the knock rings.
  for (size_t m = 0; m < osc.size(); ++m) {
    // Slightly inharmonic partials, as real bodies have; each higher one quieter and shorter.
    hz[m] = baseHz * std::pow(spread, static_cast<float>(m)) * (1 + 0.013f * c.White());
    // Higher modes die sooner: 0.08, 0.048, 0.029 and 0.017 s with the defaults. A ringFalloff of
    // 1 lets them ring equally long, and a smaller one sounds more damped.
    tau[m] = ring * std::pow(ringFalloff, static_cast<float>(m));
    level[m] = 1.0f / (1.0f + 0.7f * static_cast<float>(m));
    osc[m].Reset(0.25f);
  }
  Oscillator thud;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float w = c.White();
    // The click has no attack ramp: it is at full strength on the first sample, which marks the
    // moment of contact.
    const float click = clickF.Lp(w) * std::exp(-t / clickDecay) * clickLevel;
    float body = 0;
    for (size_t m = 0; m < osc.size(); ++m)
      body += osc[m].Sine(hz[m], c.sr) * level[m] * AttackDecay(t, 0.0008f, tau[m]);
    const float low = thud.Sine(thudHz * (1 + 0.6f * std::exp(-t / 0.01f)), c.sr) *
                      AttackDecay(t, 0.002f, thudDecay) * thudLevel;
    // The rattle is noise switched up and down 31 times a second by a factor between 0 and 1. It
    // fades with one and a half times the ring time, 0.12 s by default, so it outlasts the body a
    // little.
    const float rat = rattle > 0 ? rattleF.Bp(w) * rattle * std::exp(-t / (ring * 1.5f)) *
                                       (0.5f + 0.5f * std::sin(kTwoPi * 31 * t))
                                 : 0.0f;
    // Four default modes have levels that add up to about 2.33, hence the factor of 0.6 on the
    // body before tanh rounds off the peaks.
    out[i] = std::tanh(1.4f * (click + 0.6f * body + low + rat));
  }
  FadeOut(out, c.Samples(0.02f));
  return {std::move(out), false};
}

// Grenade launcher: the hollow "bloop" of a tube, a pitch-dropping sine with a short pop.
SynthResult Thump(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 0.6f, 0.05f, 3);
  const float startHz = p.Num("startHz", 230, 20, 2000);
  const float endHz = p.Num("endHz", 55, 20, 2000);
  const float sweep = p.Num("sweep", 0.035f, 0.001f, 1);
  const float decay = p.Num("decay", 0.12f, 0.005f, 2);
  const float click = p.Num("click", 0.5f, 0, 2);
  const float pop = p.Num("pop", 0.6f, 0, 2);
  const float popHz = p.Num("popHz", 520, 50, 8000);
  const float tail = p.Num("tail", 0.3f, 0, 3);
  const float tailLevel = p.Num("tailLevel", 0.15f, 0, 1);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  Svf clickF, popF;
  clickF.Set(3000, 0.7f, c.sr);
  popF.Set(popHz, 2.0f, c.sr);
  Oscillator osc;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float w = c.White();
    // The falling pitch makes the hollow sound: 230 Hz at the start, about 119 Hz after 35 ms,
    // settling at 55 Hz.
    const float hz = endHz + (startHz - endHz) * std::exp(-t / sweep);
    const float tone = osc.Sine(hz, c.sr) * AttackDecay(t, 0.002f, decay);
    // The click lasts about 3 ms and is high-passed noise, while the pop below it is the same
    // noise through a band around popHz that fades ten times more slowly.
    const float cl = clickF.Hp(w) * std::exp(-t / 0.003f) * click;
    const float po = popF.Bp(w) * 2 * std::exp(-t / 0.03f) * pop;
    out[i] = std::tanh(1.5f * (tone + cl + po));
  }
  if (tail > 0) {
    Reverb room(c.sr, tail, 0.5f);
    // The tail comes after the tanh, so the reverb is fed the finished thump and is not distorted
    // itself.
    for (float& v : out) v += tailLevel * room.Process(v);
  }
  FadeOut(out, c.Samples(0.02f));
  return {std::move(out), false};
}

// Flamethrower: a loop of roaring, fluttering hiss with crackles.
SynthResult HissLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 2.0f, 0.25f, 10);
  const float cutoff = p.Num("cutoff", 3200, 200, 16000);
  const float roar = p.Num("roar", 0.7f, 0, 2);
  const float roarCutoff = p.Num("roarCutoff", 300, 30, 2000);
  const float flutterHz = p.Num("flutterHz", 9, 0.5f, 40);
  const float flutterDepth = p.Num("flutterDepth", 0.3f, 0, 0.9f);
  const float crackle = p.Num("crackle", 30, 0, 400);
  const float crackleLevel = p.Num("crackleLevel", 0.4f, 0, 2);
  p.Finish();

  const size_t n = c.Samples(duration);
  // The noise is drawn into tables before rendering, so sample i gets the same input whenever the
  // render function is called for it. Drawing inside the function would give new noise on each
  // call and spoil the join between end and beginning.
  const std::vector<float> white = WhiteTable(c, n);
  const std::vector<float> white2 = WhiteTable(c, n);
  const std::vector<float> crackles = ImpulseTable(c, n, crackle, 0, duration);
  // Six points a second, 12 for the default 2 s, and at least 4 so that a very short loop still
  // wavers.
  const SmoothRandom wobble(c.rng, std::max(4, static_cast<int>(duration * 6)));
  // The flutter has to complete whole cycles within the loop: 9 Hz over 2 s is 18 cycles, so the
  // sine is back at its starting point when the loop repeats.
  const float flutter = LoopFrequency(flutterHz, duration);
  Svf hissLp, hissHp, roarF, roarF2, crackF;
  hissLp.Set(cutoff, 0.6f, c.sr);
  hissHp.Set(350, 0.7f, c.sr);
  roarF.Set(roarCutoff, 0.7f, c.sr);
  roarF2.Set(roarCutoff * 1.5f, 0.7f, c.sr);
  crackF.Set(2600, 3.5f, c.sr);
  const float hissGain = NoiseGain(cutoff, c.sr) * 0.35f;
  const float roarGain = NoiseGain(roarCutoff, c.sr) * 0.5f;
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    // The regular and the random part have weights of 0.6 and 0.4, which add up to 1, so
    // flutterDepth stays the measure of the whole swing.
    const float mod = 1 + flutterDepth * (0.6f * std::sin(kTwoPi * flutter * phase * duration) +
                                          0.4f * wobble.At(phase));
    const float hiss = hissHp.Hp(hissLp.Lp(white[i])) * hissGain;
    const float body = roarF2.Lp(roarF.Lp(white2[i])) * roarGain * roar;
    const float cr = crackF.Bp(crackles[i]) * 6 * crackleLevel;
    // The crackles are added after the flutter's factor, so they keep their strength while the
    // roar swells and sinks.
    return std::tanh((hiss + body) * mod + cr);
  });
  // Loops get no FadeOut: it would be heard as a gap at every repeat.
  return {std::move(out), true};
}

// Gravity gun hold: a low electric hum of a few harmonics, a slow beating second voice a little
// off the first, a wobble in level and a band of crackling hiss, so a carried prop sounds held.
SynthResult HumLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 2.0f, 0.25f, 10);
  const float baseHz = p.Num("baseHz", 110, 20, 2000);
  const float detune = p.Num("detune", 1.5f, 0, 20);
  const float harmonics = p.Num("harmonics", 0.5f, 0, 1);
  const float wobbleHz = p.Num("wobbleHz", 3, 0.1f, 30);
  const float wobbleDepth = p.Num("wobbleDepth", 0.3f, 0, 0.9f);
  const float hiss = p.Num("hiss", 0.15f, 0, 1);
  const float hissHz = p.Num("hissHz", 2400, 200, 12000);
  p.Finish();

  const size_t n = c.Samples(duration);
  const std::vector<float> white = WhiteTable(c, n);
  // Whole cycles per loop for every periodic part, so the loop has no seam.
  const float base = LoopFrequency(baseHz, duration) * duration;
  // With the defaults the voices make 220 and 223 cycles in the 2 s loop, so they drift in and out
  // of step three times, which is a slow beat of 1.5 Hz.
  const float beat = LoopFrequency(baseHz + detune, duration) * duration;
  const float wobble = LoopFrequency(wobbleHz, duration) * duration;
  Svf hissF;
  hissF.Set(hissHz, 2.0f, c.sr);
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    // The angle comes from the position in the loop, not from a running oscillator. Since a covers
    // whole turns, its harmonics 2a and 3a do too and also meet at the seam.
    const float a = kTwoPi * base * phase;
    const float b = kTwoPi * beat * phase;
    const float tone = std::sin(a) +
                       harmonics * (0.5f * std::sin(2 * a) + 0.25f * std::sin(3 * a)) +
                       0.6f * std::sin(b);
    // The wobble only takes level away: with a depth of 0.3 the factor moves between 0.7 and 1.
    const float level = 1 - wobbleDepth * (0.5f + 0.5f * std::sin(kTwoPi * wobble * phase));
    const float h = hissF.Bp(white[i]) * hiss * 2;
    return std::tanh(0.6f * tone * level + h * level);
  });
  return {std::move(out), true};
}

// ---- explosions ------------------------------------------------------------------------------

SynthResult Explosion(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 3.5f, 0.3f, 10);
  const float blastDecay = p.Num("blastDecay", 0.18f, 0.01f, 2);
  const float blastCutoff = p.Num("blastCutoff", 5000, 200, 16000);
  const float rumbleCutoff = p.Num("rumbleCutoff", 180, 20, 2000);
  const float rumbleDecay = p.Num("rumbleDecay", 1.1f, 0.05f, 6);
  const float rumbleLevel = p.Num("rumbleLevel", 1.0f, 0, 3);
  const float subStart = p.Num("subStart", 75, 15, 400);
  const float subEnd = p.Num("subEnd", 32, 15, 400);
  const float subDecay = p.Num("subDecay", 0.5f, 0.01f, 4);
  const float subLevel = p.Num("subLevel", 0.8f, 0, 3);
  const float debris = p.Num("debris", 25, 0, 400);
  const float debrisLevel = p.Num("debrisLevel", 0.35f, 0, 2);
  const float drive = p.Num("drive", 2.0f, 0.1f, 10);
  const float tail = p.Num("tail", 1.6f, 0, 6);
  const float tailLevel = p.Num("tailLevel", 0.35f, 0, 1.5f);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  // Debris begins 50 ms after the blast and ends by 1.6 s, or at the end of a shorter sound.
  const std::vector<float> debrisHits = ImpulseTable(c, n, debris, 0.05f, std::min(duration, 1.6f));
  // The 2 extra points keep the curve usable for short sounds: 0.3 s gives 2 + 2 = 4 points, the
  // default 3.5 s gives 24 + 2 = 26.
  const SmoothRandom wobble(c.rng, static_cast<int>(duration * 7) + 2);
  Svf blastF, rumbleA, rumbleB, debrisF;
  // Two equal low-passes run one after the other, which cuts the noise above rumbleCutoff more
  // steeply than one would and leaves a deep rumble.
  rumbleA.Set(rumbleCutoff, 0.7f, c.sr);
  rumbleB.Set(rumbleCutoff, 0.7f, c.sr);
  debrisF.Set(2200, 3, c.sr);
  Oscillator sub;
  const float rumbleGain = NoiseGain(rumbleCutoff, c.sr) * 0.7f;
  const float driveNorm = std::tanh(drive);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float w = c.White();
    // The blast closes down quickly from 5000 Hz to about 2029 Hz after 0.12 s. The floor of 0.06
    // holds it at 300 Hz, so it turns into a dull thud and does not vanish.
    blastF.Set(blastCutoff * (0.06f + 0.94f * std::exp(-t / 0.12f)), 0.7f, c.sr);
    // The gain is worked out for a fixed half of blastCutoff and does not follow the moving
    // cutoff, so the blast also loses level as the filter closes.
    const float blast = blastF.Lp(w) * NoiseGain(blastCutoff * 0.5f, c.sr) * 0.5f *
                        AttackDecay(t, 0.001f, blastDecay);
    const float rumble = rumbleB.Lp(rumbleA.Lp(c.White())) * rumbleGain *
                         AttackDecay(t, 0.03f, rumbleDecay) * rumbleLevel *
                         (1 + 0.35f * wobble.At(t / duration));
    // The sub-bass sinks with a time constant tied to subDecay, 0.3 s by default: from 75 Hz to
    // about 48 Hz after 0.3 s, on its way to 32 Hz. A longer subDecay therefore slows the drop as
    // well as the fade.
    const float hz = subEnd + (subStart - subEnd) * std::exp(-t / (subDecay * 0.6f));
    const float s = sub.Sine(hz, c.sr) * AttackDecay(t, 0.004f, subDecay) * subLevel;
    const float d = debrisF.Bp(debrisHits[i]) * 5 * debrisLevel * std::exp(-t / 0.8f);
    // The debris is added outside the tanh; inside it, the loud blast would flatten the small
    // hits.
    out[i] = std::tanh(drive * (blast + rumble + s)) / driveNorm + d;
  }
  if (tail > 0) {
    Reverb room(c.sr, tail, 0.6f);
    for (float& v : out) v += tailLevel * room.Process(v);
  }
  FadeOut(out, c.Samples(0.1f));
  return {std::move(out), false};
}

// ---- engines and ambience (loops) ------------------------------------------------------------

// Helicopter: blade slaps at the blade-pass rate (every other one a little weaker), a tail-rotor
// buzz, a turbine whine and hiss.
SynthResult RotorLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 2.0f, 0.25f, 10);
  const float bladeRate = p.Num("bladeRate", 13, 2, 60);
  const float thumpCutoff = p.Num("thumpCutoff", 450, 50, 4000);
  const float thumpDecay = p.Num("thumpDecay", 0.035f, 0.003f, 0.3f);
  const float alternate = p.Num("alternate", 0.2f, 0, 0.9f);
  const float tailRate = p.Num("tailRate", 55, 5, 300);
  const float tailLevel = p.Num("tailLevel", 0.15f, 0, 2);
  const float whineHz = p.Num("whineHz", 1150, 100, 8000);
  const float whineLevel = p.Num("whineLevel", 0.05f, 0, 1);
  const float hiss = p.Num("hiss", 0.12f, 0, 1);
  p.Finish();

  const size_t n = c.Samples(duration);
  const std::vector<float> white = WhiteTable(c, n);
  const std::vector<float> white2 = WhiteTable(c, n);
  // The 2 asks for an even number of slaps, because every other one is weaker: an odd number would
  // put two strong slaps next to each other at the seam. The default is 13 * 2 = 26 slaps.
  const float blades = LoopFrequency(bladeRate, duration, 2) * duration;  // cycles per loop
  const float tails = LoopFrequency(tailRate, duration) * duration;
  const float whine = LoopFrequency(whineHz, duration) * duration;
  // Worked out from the adjusted count, not from bladeRate, so the periods fill the loop exactly:
  // 2 / 26 is about 0.077 s.
  const float period = duration / blades;  // s between blade slaps
  const float tailPeriod = duration / tails;
  Svf slapF, slapLow, tailF, hissF;
  slapF.Set(thumpCutoff, 1.0f, c.sr);
  slapLow.Set(thumpCutoff * 0.3f, 0.8f, c.sr);
  tailF.Set(900, 1.2f, c.sr);
  hissF.Set(3500, 0.6f, c.sr);
  const float slapGain = NoiseGain(thumpCutoff, c.sr) * 0.6f;
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    const float pos = phase * blades;
    // The whole part of pos counts the slaps and the rest is the time within one. At a phase of
    // 0.1, pos is 2.6: slap 2, about 0.046 s after it began.
    const int slap = static_cast<int>(pos);
    const float tp = (pos - static_cast<float>(slap)) * period;  // s since the last slap
    const float strength = (slap % 2) ? 1.0f - alternate : 1.0f;
    // The first factor is 0 at the moment of the slap and rises within about 3 ms, so a new slap
    // does not click even though tp jumps back to 0.
    const float env = (1 - std::exp(-tp / 0.003f)) * std::exp(-tp / thumpDecay) * strength;
    const float slapSound = (slapF.Lp(white[i]) * slapGain + slapLow.Lp(white[i]) * slapGain) * env;
    // The sine's angle starts from tp, so each slap has the same thud, beginning at zero.
    const float thud = std::sin(kTwoPi * 65 * tp) * env * 0.6f;
    const float tpos = phase * tails;
    // Only the fraction of a turn matters here, as the tail's pulses are equally strong. By
    // default they come about every 18 ms and fade within 6 ms, which the ear joins into a buzz.
    const float ttp = (tpos - std::floor(tpos)) * tailPeriod;
    const float buzz = tailF.Bp(white2[i]) * std::exp(-ttp / 0.006f) * 2.5f * tailLevel;
    const float w = whine * phase;
    // The second partial is exactly twice the first, so it also closes over the loop.
    const float turbine = (std::sin(kTwoPi * w) + 0.35f * std::sin(kTwoPi * 2 * w)) * whineLevel;
    const float h = hissF.Hp(white2[i]) * hiss;
    return std::tanh(1.3f * (slapSound + thud + buzz + turbine + h));
  });
  return {std::move(out), true};
}

// Car engine: firing pulses through exhaust resonances; cylinders differ a little so it rumbles.
SynthResult EngineLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 1.0f, 0.25f, 10);
  const float firingHz = p.Num("firingHz", 42, 5, 400);
  const int cylinders = p.Int("cylinders", 4, 1, 12);
  const float roughness = p.Num("roughness", 0.2f, 0, 1);
  const float resonance1 = p.Num("resonance1", 140, 30, 4000);
  const float resonance2 = p.Num("resonance2", 420, 30, 8000);
  const float cutoff = p.Num("cutoff", 1800, 100, 12000);
  const float exhaustNoise = p.Num("exhaustNoise", 0.3f, 0, 2);
  const float drive = p.Num("drive", 1.8f, 0.1f, 10);
  p.Finish();

  const size_t n = c.Samples(duration);
  const std::vector<float> white = WhiteTable(c, n);
  // The number of firings has to be a multiple of cylinders. Otherwise k % cylinders would break
  // off in the middle of a round at the seam, and the rumble would stumble once per loop.
  const float fires = LoopFrequency(firingHz, duration, cylinders) * duration;
  const float period = duration / fires;
  std::vector<float> cylinderLevel(static_cast<size_t>(cylinders));
  // These levels belong to the cylinders and come back every round, between 0.9 and 1.1 at a
  // roughness of 0.2. That repeating unevenness is what makes the rumble.
  for (float& v : cylinderLevel) v = 1 + roughness * c.rng.Range(-0.5f, 0.5f);
  // One value per firing, within 0.94 to 1.06 at a roughness of 0.2. The extra entry allows for a
  // count that the cast rounds down, and the modulo in the loop keeps the index inside the table.
  std::vector<float> fireJitter(static_cast<size_t>(fires) + 1);
  for (float& v : fireJitter) v = 1 + roughness * 0.3f * c.rng.Range(-1.0f, 1.0f);
  Svf r1, r2, lp, noiseF;
  r1.Set(resonance1, 3, c.sr);
  r2.Set(resonance2, 2, c.sr);
  lp.Set(cutoff, 0.7f, c.sr);
  noiseF.Set(cutoff * 0.6f, 0.8f, c.sr);
  const float driveNorm = std::tanh(drive);
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    const float pos = phase * fires;
    const int k = static_cast<int>(pos);
    const float tp = (pos - static_cast<float>(k)) * period;
    const float level = cylinderLevel[static_cast<size_t>(k % cylinders)] *
                        fireJitter[static_cast<size_t>(k) % fireJitter.size()];
    // A pulse rises within about 0.6 ms and is gone after a few times 4 ms. It starts from 0, so
    // the restart of tp at each firing causes no jump.
    const float pulse = (1 - std::exp(-tp / 0.0006f)) * std::exp(-tp / 0.004f) * level;
    const float gas = noiseF.Lp(white[i]) * std::exp(-tp / 0.012f) * exhaustNoise * level;
    const float excite = pulse + gas;
    // The three filters work side by side on the same input: two resonances for the exhaust's
    // tone, and a low-pass that keeps some of the raw pulse.
    const float y = r1.Bp(excite) * 1.2f + r2.Bp(excite) * 0.8f + lp.Lp(excite) * 0.6f;
    return std::tanh(drive * y * 2) / driveNorm;
  });
  return {std::move(out), true};
}

// Jet: low roar and rumble with a turbine whine on top.
SynthResult JetLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 3.0f, 0.25f, 10);
  const float roarCutoff = p.Num("roarCutoff", 900, 50, 8000);
  const float roarLevel = p.Num("roarLevel", 1.0f, 0, 3);
  const float rumbleCutoff = p.Num("rumbleCutoff", 90, 20, 1000);
  const float rumbleLevel = p.Num("rumbleLevel", 0.8f, 0, 3);
  const float whineHz = p.Num("whineHz", 3400, 200, 12000);
  const float whine2Hz = p.Num("whine2Hz", 5150, 200, 15000);
  const float whineLevel = p.Num("whineLevel", 0.1f, 0, 1);
  const float hissLevel = p.Num("hissLevel", 0.25f, 0, 2);
  const float pulseDepth = p.Num("pulseDepth", 0.12f, 0, 0.9f);
  p.Finish();

  const size_t n = c.Samples(duration);
  const std::vector<float> white = WhiteTable(c, n);
  const std::vector<float> white2 = WhiteTable(c, n);
  const SmoothRandom pulse(c.rng, std::max(4, static_cast<int>(duration * 2)));
  // These are cycles per loop, not Hz: 3400 Hz over 3 s makes 10200. They are multiplied by the
  // phase below, so a whole number brings the whine back to its start at the seam.
  const float w1 = LoopFrequency(whineHz, duration) * duration;
  const float w2 = LoopFrequency(whine2Hz, duration) * duration;
  const float vib = LoopFrequency(3, duration) * duration;
  Svf roarA, roarB, rumbleA, rumbleB, hissF;
  // The roar and the rumble each pass two equal low-passes in a row, so that little hiss is left
  // in them and the separate hiss layer sets the brightness.
  roarA.Set(roarCutoff, 0.7f, c.sr);
  roarB.Set(roarCutoff, 0.7f, c.sr);
  rumbleA.Set(rumbleCutoff, 0.7f, c.sr);
  rumbleB.Set(rumbleCutoff, 0.7f, c.sr);
  hissF.Set(6000, 0.7f, c.sr);
  const float roarGain = NoiseGain(roarCutoff, c.sr) * 0.55f;
  const float rumbleGain = NoiseGain(rumbleCutoff, c.sr) * 0.55f;
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    const float mod = 1 + pulseDepth * pulse.At(phase);
    const float roar = roarB.Lp(roarA.Lp(white[i])) * roarGain * roarLevel;
    const float rumble = rumbleB.Lp(rumbleA.Lp(white2[i])) * rumbleGain * rumbleLevel;
    const float hiss = hissF.Bp(white2[i]) * hissLevel;
    // Shifts the whine's position in the loop back and forth by up to 0.002 of its length, 6 ms by
    // default. With 9 swings per loop that bends the pitch by about 11 % either way, and since the
    // shift itself repeats, the seam stays smooth.
    const float v = 0.002f * std::sin(kTwoPi * vib * phase);
    const float whine =
        (std::sin(kTwoPi * w1 * (phase + v)) + 0.6f * std::sin(kTwoPi * w2 * (phase + v))) *
        whineLevel;
    // The slow pulsing acts on the noise only; the whine keeps a steady level.
    return std::tanh((roar + rumble + hiss) * mod + whine);
  });
  return {std::move(out), true};
}

// Wind: band-passed noise whose centre and level drift in slow gusts, with a faint whistle.
SynthResult WindLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 6.0f, 0.5f, 20);
  const float lowHz = p.Num("lowHz", 250, 20, 4000);
  const float highHz = p.Num("highHz", 1300, 40, 10000);
  const float q = p.Num("q", 1.6f, 0.2f, 10);
  const float gustRate = p.Num("gustRate", 0.6f, 0.05f, 10);
  const float gustDepth = p.Num("gustDepth", 0.6f, 0, 0.95f);
  const float body = p.Num("body", 0.5f, 0, 2);
  const float whistle = p.Num("whistle", 0.08f, 0, 1);
  const float whistleHz = p.Num("whistleHz", 1200, 100, 8000);
  p.Finish();

  const size_t n = c.Samples(duration);
  const std::vector<float> white = WhiteTable(c, n);
  // Two points for each gust: 6 s at 0.6 a second gives 7.2, rounded to 7. Fewer than 3 would
  // leave too little for a curve.
  const int points = std::max(3, static_cast<int>(std::lround(duration * gustRate * 2)));
  const SmoothRandom centreCurve(c.rng, points);
  // A second curve of its own, so the loudness does not simply follow the pitch of the wind.
  const SmoothRandom levelCurve(c.rng, points);
  Svf band, low, whistleF;
  low.Set(lowHz, 0.7f, c.sr);
  // The centre moves on a logarithmic scale, as pitch is heard: halfway between 250 and 1300 Hz
  // lies about 570 Hz, not 775. The max keeps the upper end above the lower one when highHz is set
  // below lowHz.
  const float logLow = std::log(lowHz), logHigh = std::log(std::max(highHz, lowHz + 1));
  const float lowGain = NoiseGain(lowHz, c.sr) * 0.4f;
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    const float m = 0.5f + 0.5f * centreCurve.At(phase);
    // For curve values from -1 to 1 the level runs from 1 - gustDepth to 1, so the default never
    // falls below 0.4 there and the wind does not stop between gusts.
    const float level = 1 - gustDepth * (0.5f - 0.5f * levelCurve.At(phase));
    band.Set(std::exp(logLow + (logHigh - logLow) * m), q, c.sr);
    // The whistle follows the gust's centre, from 0.85 to 1.15 times whistleHz as m goes from 0 to
    // 1. The factor m two lines further down also fades it out when the wind is low.
    whistleF.Set(whistleHz * (0.85f + 0.3f * m), 18, c.sr);
    const float w = white[i];
    const float air = band.Bp(w) * 1.5f + low.Lp(w) * lowGain * body;
    const float wh = whistleF.Bp(w) * 4 * whistle * m;
    return (air + wh) * level;
  });
  return {std::move(out), true};
}

// ---- character -------------------------------------------------------------------------------

SynthResult Footstep(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 0.22f, 0.03f, 2);
  const float thudCutoff = p.Num("thudCutoff", 350, 40, 4000);
  const float thudDecay = p.Num("thudDecay", 0.03f, 0.002f, 0.5f);
  const float thudHz = p.Num("thudHz", 90, 20, 500);
  const float scuffCutoff = p.Num("scuffCutoff", 2500, 200, 12000);
  const float scuffDelay = p.Num("scuffDelay", 0.012f, 0, 0.5f);
  const float scuffDecay = p.Num("scuffDecay", 0.045f, 0.002f, 0.5f);
  const float scuffLevel = p.Num("scuffLevel", 0.35f, 0, 2);
  const float grit = p.Num("grit", 0.3f, 0, 2);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  // More grit means more grains as well as a rougher step: 150 * 0.3 = 45 by default. They fall
  // between 5 ms and 60 % of the duration, so the end of the step stays quiet.
  const std::vector<float> grains = ImpulseTable(c, n, 150 * grit, 0.005f, duration * 0.6f);
  Svf thudF, scuffF, gritF;
  thudF.Set(thudCutoff, 0.8f, c.sr);
  scuffF.Set(scuffCutoff, 1.2f, c.sr);
  gritF.Set(4200, 2.5f, c.sr);
  Oscillator osc;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float w = c.White();
    // The thud mixes low-passed noise with a tone that starts at one and a half times thudHz, 135
    // Hz by default, and settles within about 10 ms. One envelope covers both, so they are heard
    // as a single hit.
    const float thud = (thudF.Lp(w) * NoiseGain(thudCutoff, c.sr) * 0.5f +
                        osc.Sine(thudHz * (1 + 0.5f * std::exp(-t / 0.01f)), c.sr) * 0.7f) *
                       AttackDecay(t, 0.002f, thudDecay);
    // The scuff runs on a clock that starts scuffDelay later, 12 ms by default, so it follows the
    // thud.
    const float scuff =
        scuffF.Bp(w) * AttackDecay(t - scuffDelay, 0.006f, scuffDecay) * scuffLevel * 1.5f;
    const float g = gritF.Bp(grains[i]) * 3 * std::exp(-t / 0.06f);
    out[i] = thud + scuff + g;
  }
  FadeOut(out, c.Samples(0.01f));
  return {std::move(out), false};
}

// A short vocal sound: a glottal buzz through vowel formants, with breath and roughness.
struct Vowel {
  const char* name;
  float f[3];   // Hz
  float bw[3];  // Hz
  // The strength of each formant, in the same order as f and bw.
  float amp[3];
};
const Vowel kVowels[] = {
    {"a", {730, 1090, 2440}, {90, 110, 160}, {1.0f, 0.5f, 0.25f}},
    {"e", {530, 1840, 2480}, {70, 100, 150}, {1.0f, 0.4f, 0.25f}},
    {"i", {300, 2250, 3000}, {60, 100, 150}, {1.0f, 0.25f, 0.2f}},
    {"o", {570, 840, 2410}, {80, 90, 150}, {1.0f, 0.6f, 0.15f}},
    {"u", {320, 800, 2240}, {60, 80, 140}, {1.0f, 0.4f, 0.1f}},
    {"uh", {640, 1190, 2390}, {90, 110, 160}, {1.0f, 0.5f, 0.2f}},
};

// A name that is not in the table gives the first vowel, "a". The list of names in Voice therefore
// has to match the table, or a vowel known only there would sound like "a" without any error.
const Vowel& FindVowel(const std::string& name) {
  for (const Vowel& v : kVowels)
    if (name == v.name) return v;
  return kVowels[0];
}

SynthResult Voice(SynthParams& p, SynthContext& c) {
  const std::vector<std::string> vowelNames = {"a", "e", "i", "o", "u", "uh"};
  const float duration = p.Num("duration", 0.4f, 0.05f, 4);
  const float startHz = p.Num("startHz", 210, 40, 1000);
  const float endHz = p.Num("endHz", 150, 40, 1000);
  const Vowel& v0 = FindVowel(p.Choice("vowel", "a", vowelNames));
  // Defaults to the starting vowel, so without endVowel the two ends are equal and the blend
  // changes nothing.
  const Vowel& v1 = FindVowel(p.Choice("endVowel", v0.name, vowelNames));
  const float attack = p.Num("attack", 0.015f, 0.001f, 1);
  const float release = p.Num("release", 0.15f, 0.005f, 3);
  const float breath = p.Num("breath", 0.2f, 0, 2);
  const float grit = p.Num("grit", 0.3f, 0, 1);
  const float vibratoHz = p.Num("vibratoHz", 0, 0, 15);
  const float vibratoDepth = p.Num("vibratoDepth", 0, 0, 0.2f);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  const SmoothRandom jitter(c.rng, static_cast<int>(duration * 40) + 2);
  Svf formant[3], breathF;
  Oscillator glottis, sub;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float x = t / duration;
    // The pitch glides by ratio, not by difference, so it sounds even: from 210 to 150 Hz it
    // passes about 177 Hz at the middle. startHz is at least 40, so the division is sound.
    float f0 = startHz * std::pow(endHz / startHz, Smoothstep(x));
    f0 *= 1 + grit * 0.04f * jitter.At(x) + vibratoDepth * std::sin(kTwoPi * vibratoHz * t);
    // The saw an octave below makes the voice rough in proportion to grit, and the noise adds
    // breath before the formants shape both.
    const float src =
        glottis.Saw(f0, c.sr) + grit * 0.5f * sub.Saw(f0 * 0.5f, c.sr) + breath * c.White();
    const float blend = Smoothstep(x);
    float y = 0;
    for (int k = 0; k < 3; ++k) {
      const float f = v0.f[k] + (v1.f[k] - v0.f[k]) * blend;
      const float bw = v0.bw[k] + (v1.bw[k] - v0.bw[k]) * blend;
      // A formant's sharpness is its frequency over its width: the first one of "a" gets 730 / 90,
      // about 8.1. The filters are retuned on every sample because the vowel may be changing.
      formant[k].Set(f, f / bw, c.sr);
      y += formant[k].Bp(src) * (v0.amp[k] + (v1.amp[k] - v0.amp[k]) * blend);
    }
    // The breath sits at the first vowel's second formant, 1090 Hz for "a", and stays there while
    // the voice moves to the end vowel.
    breathF.Set(v0.f[1], 1.5f, c.sr);
    y += breathF.Bp(c.White()) * breath * 0.5f;
    // Three factors: a linear attack, a linear release that reaches 0 at the end of the duration,
    // and a slow sag to 70 %. The release already brings the end to silence, which is why there is
    // no FadeOut.
    const float env = std::min(1.0f, t / attack) *
                      std::min(1.0f, std::max(0.0f, duration - t) / release) * (1 - 0.3f * x);
    out[i] = std::tanh(1.5f * y * env);
  }
  return {std::move(out), false};
}

// A soft whoosh (jumps, swings) with an optional gliding tone and a push-off thump.
SynthResult Swoosh(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 0.3f, 0.03f, 3);
  const float startHz = p.Num("startHz", 350, 40, 10000);
  const float endHz = p.Num("endHz", 1800, 40, 10000);
  const float q = p.Num("q", 1.5f, 0.2f, 20);
  const float attack = p.Num("attack", 0.04f, 0.001f, 1);
  const float decay = p.Num("decay", 0.1f, 0.005f, 2);
  const float tone = p.Num("tone", 0, 0, 2);
  const float toneStart = p.Num("toneStart", 220, 20, 5000);
  const float toneEnd = p.Num("toneEnd", 520, 20, 5000);
  const float thump = p.Num("thump", 0.3f, 0, 2);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  Svf band;
  Oscillator osc, low;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    const float x = t / duration;
    // The band glides by ratio, slow at both ends: from 350 to 1800 Hz it is at about 794 Hz
    // halfway. Set endHz below startHz and it falls instead.
    band.Set(startHz * std::pow(endHz / startHz, Smoothstep(x)), q, c.sr);
    const float env = AttackDecay(t, attack, decay);
    const float air = band.Bp(c.White()) * 1.5f * env;
    // The tone glides evenly in x, without the band's soft ends, and shares the whoosh's envelope.
    // The default tone of 0 silences it.
    const float glide =
        osc.Triangle(toneStart * std::pow(toneEnd / toneStart, x), c.sr) * env * tone * 0.5f;
    // The push has its own envelope of about 30 ms, so it marks the start however slowly the
    // whoosh swells.
    const float push =
        low.Sine(80 + 60 * std::exp(-t / 0.01f), c.sr) * AttackDecay(t, 0.002f, 0.03f) * thump;
    out[i] = air + glide + push;
  }
  FadeOut(out, c.Samples(0.01f));
  return {std::move(out), false};
}

// ---- pickups, UI, weapon handling -----------------------------------------------------------

// Bell-like notes in a quick arpeggio.
SynthResult Chime(SynthParams& p, SynthContext& c) {
  const std::vector<float> notes = p.Nums("notes", {72, 76, 79, 84}, 0, 127, 1, 16);
  const float spacing = p.Num("spacing", 0.075f, 0, 2);
  const float decay = p.Num("decay", 0.35f, 0.01f, 4);
  const float brightness = p.Num("brightness", 0.5f, 0, 2);
  // Long enough by default for the last note to ring out: 3 * 0.075 + 0.35 * 4 = 1.625 s. The min
  // keeps that default within the highest value of 8.
  const float duration =
      p.Num("duration", std::min(8.0f, spacing * static_cast<float>(notes.size() - 1) + decay * 4),
            0.05f, 8);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n, 0.0f);
  // The fourth partial is not a whole multiple of the note, and that slight mismatch gives the
  // metallic, bell-like colour.
  static const float kPartials[] = {1.0f, 2.0f, 3.0f, 4.17f};
  static const float kLevels[] = {1.0f, 0.5f, 0.25f, 0.15f};
  for (size_t k = 0; k < notes.size(); ++k) {
    const float hz = MidiToHz(notes[k]);
    const size_t start = static_cast<size_t>(spacing * static_cast<float>(k) * c.sr);
    // The notes start in order, so once one begins past the end the later ones do too.
    if (start >= n) break;
    for (int h = 0; h < 4; ++h) {
      const float f = hz * kPartials[h];
      // Partials close to half the sample rate are left out, as beyond it they would fold back as
      // wrong, lower tones. At 44100 Hz the limit is 19845 Hz, so note 127 at about 12544 Hz keeps
      // only its first partial.
      if (f > 0.45f * c.sr) continue;
      const float level = h == 0 ? 1.0f : kLevels[h] * brightness;
      // Higher partials fade sooner: 0.35, 0.194, 0.135 and 0.103 s with the defaults, so a note
      // starts bright and ends nearly pure.
      const float tau = decay / (1 + 0.8f * static_cast<float>(h));
      for (size_t i = start; i < n; ++i) {
        const float t = static_cast<float>(i - start) / c.sr;
        // Two slightly detuned copies shimmer like a real bell.
        const float s = std::sin(kTwoPi * f * t) + 0.5f * std::sin(kTwoPi * f * 1.003f * t);
        out[i] += s * level * AttackDecay(t, 0.003f, tau) * 0.4f;
      }
    }
  }
  FadeOut(out, c.Samples(0.02f));
  return {std::move(out), false};
}

// A short sine with a puff of noise at its start, and optionally a second sine a moment later for
// a two-part click. The noise fades in 0.3 of the tone's decay, 3.6 ms by default, so it only
// sharpens the onset.
SynthResult Click(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 0.06f, 0.005f, 1);
  const float hz = p.Num("hz", 1800, 50, 16000);
  const float decay = p.Num("decay", 0.012f, 0.0005f, 0.5f);
  const float noise = p.Num("noise", 0.35f, 0, 2);
  const float hz2 = p.Num("hz2", 0, 0, 16000);
  const float delay2 = p.Num("delay2", 0.04f, 0, 0.5f);
  p.Finish();

  const size_t n = c.Samples(duration);
  std::vector<float> out(n);
  Svf noiseF;
  // The noise band lies above the tone, at 2700 Hz for the default 1800, so the two do not cover
  // each other.
  noiseF.Set(hz * 1.5f, 1.0f, c.sr);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    float v = std::sin(kTwoPi * hz * t) * AttackDecay(t, 0.0005f, decay) +
              noiseF.Bp(c.White()) * noise * std::exp(-t / (decay * 0.3f));
    // An hz2 of 0 means a single click. The second sine counts its time from delay2, so it begins
    // at zero and not somewhere in its cycle.
    if (hz2 > 0)
      v += std::sin(kTwoPi * hz2 * (t - delay2)) * AttackDecay(t - delay2, 0.0005f, decay);
    out[i] = v;
  }
  FadeOut(out, c.Samples(0.003f));
  return {std::move(out), false};
}

// Weapon handling: metallic clicks at given times with a ringing body, and a slide between
// the first two (a magazine going in, a bolt pulled).
SynthResult Mechanism(SynthParams& p, SynthContext& c) {
  // At least one click is required, which also means that max_element below has an element to
  // point to.
  const std::vector<float> times = p.Nums("clicks", {0.0f, 0.3f}, 0, 5, 1, 16);
  std::vector<float> levels = p.Nums("levels", {}, 0, 2, 0, 16);
  const float ringHz = p.Num("ringHz", 3200, 200, 15000);
  const float ring2Hz = p.Num("ring2Hz", 5400, 200, 15000);
  const float ringDecay = p.Num("ringDecay", 0.03f, 0.002f, 0.5f);
  const float thunk = p.Num("thunk", 0.4f, 0, 2);
  const float slide = p.Num("slide", 0.3f, 0, 2);
  const float slideCutoff = p.Num("slideCutoff", 1800, 100, 12000);
  // By default the sound lasts 0.25 s beyond the latest click, wherever that stands in the list:
  // 0.55 s for clicks at 0 and 0.3.
  const float duration =
      p.Num("duration", *std::max_element(times.begin(), times.end()) + 0.25f, 0.02f, 6);
  p.Finish();
  if (!levels.empty() && levels.size() != times.size())
    throw SynthError("levels", "needs one level per click");
  // After the check above, levels is either complete or empty, so this fills in 1 for every click
  // or changes nothing.
  levels.resize(times.size(), 1.0f);

  const size_t n = c.Samples(duration);
  std::vector<float> impulses(n, 0.0f), thunks(n, 0.0f);
  for (size_t k = 0; k < times.size(); ++k) {
    // A click later than the duration is moved to the last sample, which keeps the index inside
    // the buffer. Clicks that fall on the same sample add up.
    const size_t i = std::min(n - 1, static_cast<size_t>(times[k] * c.sr));
    impulses[i] += levels[k];
    thunks[i] += levels[k];
  }
  // The clicks may be given in any order. They are sorted in a copy, because levels[k] belongs to
  // times[k] in the original order.
  std::vector<float> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  // For clicks at 0 and 0.3 the slide runs from 0.02 to min(0.29, 0.2) = 0.2 s. When the first two
  // clicks are 0.03 s apart or less, the end does not lie after the start, so the test in the loop
  // fails and the division by their difference is not reached. A single click gives 0 to 0, also
  // without a slide.
  const float slideFrom = sorted.size() > 1 ? sorted[0] + 0.02f : 0;
  // A short rub just after the first click, not a hiss all the way to the next one.
  const float slideTo = sorted.size() > 1 ? std::min(sorted[1] - 0.01f, slideFrom + 0.18f) : 0;
  std::vector<float> out(n);
  Svf ring1, ring2, crackF, thunkF, slideF;
  // A resonator's ring decays with time constant Q / (pi f).
  ring1.Set(ringHz, std::clamp(kPi * ringHz * ringDecay, 1.0f, 500.0f), c.sr);
  // The second ring fades a little faster than the first. With the defaults the sharpness is about
  // 302 for the first and 407 for the second, within the limits of 1 and 500 that the clamp sets.
  ring2.Set(ring2Hz, std::clamp(kPi * ring2Hz * ringDecay * 0.8f, 1.0f, 500.0f), c.sr);
  crackF.Set(4500, 0.8f, c.sr);
  thunkF.Set(180, 4, c.sr);
  slideF.Set(slideCutoff, 1.5f, c.sr);
  float burst = 0;  // the noise burst envelope each click starts
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / c.sr;
    // The burst fades with a time constant of 1.5 ms, and a new click lifts it back up to its own
    // level. Taking the larger value instead of the sum keeps clicks in quick succession from
    // piling up.
    burst = std::max(burst * std::exp(-1.0f / (0.0015f * c.sr)), std::fabs(impulses[i]));
    const float w = c.White();
    const float excite = w * burst;
    // The ring is what makes it sound like metal; the crack only gives the edge.
    const float ring = (ring1.Bp(excite) + 0.6f * ring2.Bp(excite)) * 8;
    const float crack = crackF.Bp(excite) * 0.5f;
    // A click is one single sample here and carries little energy, hence the factor of 40 that
    // makes the 180 Hz filter ring audibly.
    const float low = thunkF.Bp(thunks[i] * 40) * thunk;
    float s = 0;
    if (slide > 0 && t > slideFrom && t < slideTo) {
      const float x = (t - slideFrom) / (slideTo - slideFrom);
      // The half sine is 0 at both ends of the slide, so it fades in and out without a click. The
      // 37 Hz term makes the rub uneven, between 0.4 and 1 of its strength.
      s = slideF.Bp(w) * slide * std::sin(kPi * x) * (0.7f + 0.3f * std::sin(kTwoPi * 37 * t));
    }
    out[i] = ring + crack + low + s;
  }
  FadeOut(out, c.Samples(0.01f));
  return {std::move(out), false};
}

// ---- music -----------------------------------------------------------------------------------

// "Am", "F#", "Bb7", "Cmaj7", "Dm7": root pitch class and chord tones in semitones.
bool ParseChord(const std::string& s, int& root, std::vector<int>& tones) {
  // Indexed by the letter's distance from A, with C as 0. The range check below keeps the index
  // within the seven entries.
  static const int kLetters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') return false;
  root = kLetters[s[0] - 'A'];
  size_t i = 1;
  if (i < s.size() && s[i] == '#')
    root += 1, ++i;
  else if (i < s.size() && s[i] == 'b')
    root -= 1, ++i;
  // Brings the root back into 0 to 11 after a sharp or flat: Cb gives -1 and becomes 11, B# gives
  // 12 and becomes 0.
  root = (root + 12) % 12;
  // What follows the root has to match one of the endings exactly: "F#m7" leaves "m7", while "Am6"
  // leaves "m6" and is refused. Each accepted ending gives at least three tones starting with 0,
  // and the arpeggio and the lead in Music depend on that.
  const std::string q = s.substr(i);
  if (q.empty())
    tones = {0, 4, 7};
  else if (q == "m")
    tones = {0, 3, 7};
  else if (q == "7")
    tones = {0, 4, 7, 10};
  else if (q == "m7")
    tones = {0, 3, 7, 10};
  else if (q == "maj7")
    tones = {0, 4, 7, 11};
  else if (q == "sus4")
    tones = {0, 5, 7};
  else
    return false;
  return true;
}

// A buffer as long as the tune that joins end to beginning: whatever is written past the end lands
// at the start, where it is heard when the loop comes round.
class LoopBuffer {
 public:
  explicit LoopBuffer(size_t n) : data_(n, 0.0f) {}
  // Adds at start + j, wrapping past the end so note tails fall into the loop's beginning.
  void Add(size_t start, size_t j, float v) {
    size_t i = start + j;
    // The modulo is taken only past the end, which spares a division on most samples, and it
    // handles any distance. The buffer must not be empty.
    if (i >= data_.size()) i %= data_.size();
    data_[i] += v;
  }
  std::vector<float>& data() { return data_; }

 private:
  std::vector<float> data_;
};

// Writes a looping tune from a chord progression. The chords are parsed and the length fixed
// first, since every layer needs n to wrap; then pad, bass, arpeggio, drums and lead are added
// into one LoopBuffer. Layers with random parts draw from c in this order, so moving or adding one
// changes the notes and noises of those after it.
SynthResult Music(SynthParams& p, SynthContext& c) {
  const float bpm = p.Num("bpm", 100, 40, 220);
  const std::vector<std::string> progression =
      p.Strings("progression", {"Am", "F", "C", "G"}, 1, 16);
  const int beatsPerChord = p.Int("beatsPerChord", 4, 1, 16);
  const int repeats = p.Int("repeats", 2, 1, 8);
  const float padLevel = p.Num("pad", 0.5f, 0, 2);
  const float bassLevel = p.Num("bass", 0.7f, 0, 2);
  const float arpLevel = p.Num("arp", 0.45f, 0, 2);
  const float drumLevel = p.Num("drums", 0.6f, 0, 2);
  const float leadLevel = p.Num("lead", 0.35f, 0, 2);
  const float brightness = p.Num("brightness", 1.0f, 0.2f, 4);
  p.Finish();

  // The root as a pitch class from 0 to 11, and the tones in semitones above it.
  struct Chord {
    int root;
    std::vector<int> tones;
  };
  std::vector<Chord> chords;
  for (const std::string& name : progression) {
    Chord ch;
    if (!ParseChord(name, ch.root, ch.tones))
      throw SynthError(
          "progression",
          "cannot read chord '" + name + "' (use a root A-G, # or b, then m, 7, m7, maj7 or sus4)");
    chords.push_back(ch);
  }
  const float beat = 60.0f / bpm;
  // The defaults give 0.6 s a beat, times 4 beats, 4 chords and 2 repeats: 19.2 s.
  const float totalSeconds =
      beat * static_cast<float>(beatsPerChord * static_cast<int>(chords.size()) * repeats);
  // Each parameter can be within its own limits while their product is far too long, so the total
  // is checked before any buffer is made.
  if (totalSeconds > 60) throw SynthError("repeats", "the tune would be longer than 60 s");
  const size_t n = c.Samples(totalSeconds);
  const float sr = c.sr;
  LoopBuffer mix(n);
  // Turns seconds into a sample position and wraps it, so a start that rounds to the very end
  // falls on sample 0.
  auto at = [&](float seconds) { return static_cast<size_t>(seconds * sr) % n; };

  // Pad: each chord tone as two detuned saws, summed through one soft low-pass, slow in and out.
  for (int r = 0; r < repeats; ++r)
    for (size_t k = 0; k < chords.size(); ++k) {
      // Counts the chords played so far: the third chord of the second round, with four chords, is
      // number 6 and starts at beat 24, or 14.4 s at 100 bpm.
      const float start =
          beat * static_cast<float>((r * static_cast<int>(chords.size()) + static_cast<int>(k)) *
                                    beatsPerChord);
      const float len = beat * static_cast<float>(beatsPerChord);
      // The extra 0.8 s lets a chord fade under the next one; the last chord's fade wraps into the
      // first.
      const size_t count = c.Samples(len + 0.8f);
      std::vector<Oscillator> oscs;
      std::vector<float> freqs;
      for (int tone : chords[k].tones) {
        // Folds each tone into one octave, so the chords change by small steps instead of jumping
        // with their roots. In Am the tone 7 gives 57 + (9 + 7 - 9 + 24) % 12 = 64. Adding 24
        // keeps the value positive before the modulo, as root - 9 can be negative.
        const int midi = 57 + ((chords[k].root + tone - 9 + 24) % 12);  // voiced around A3..G#4
        for (float detune : {-0.004f, 0.004f}) {
          // Random starting phases keep the saws from jumping at the same moment, which would make
          // a sharp edge at every chord.
          oscs.emplace_back().Reset(c.rng.Value());
          freqs.push_back(MidiToHz(static_cast<float>(midi)) * (1 + detune));
        }
      }
      Svf f;
      f.Set(900 * brightness, 0.7f, sr);
      const size_t release = c.Samples(len);
      for (size_t j = 0; j < count; ++j) {
        const float t = static_cast<float>(j) / sr;
        float sum = 0;
        for (size_t o = 0; o < oscs.size(); ++o) sum += oscs[o].Saw(freqs[o], sr);
        // Rises over 0.35 s, then holds until the chord's length is over. By the end of the extra
        // 0.8 s the fade has reached about 4 %, so the cut there is hardly heard.
        const float env =
            std::min(1.0f, t / 0.35f) * (j < release ? 1.0f : std::exp(-(t - len) / 0.25f));
        mix.Add(at(start), j, f.Lp(sum) * env * 0.06f * padLevel);
      }
    }

  // Bass: root an octave down on a 3-3-2 eighth-note figure, plucked.
  static const int kBassSteps[] = {0, 3, 6};
  // Works through each chord in groups of four beats, with the figure's three notes in each group.
  for (int r = 0; r < repeats; ++r)
    for (size_t k = 0; k < chords.size(); ++k)
      for (int b = 0; b < beatsPerChord; b += 4)
        for (int step : kBassSteps) {
          const int beatIndex =
              (r * static_cast<int>(chords.size()) + static_cast<int>(k)) * beatsPerChord + b;
          // Leaves out notes that would fall into the next chord. Steps count eighths, so step 6
          // is beat 3, and with three beats per chord it is skipped.
          if (b + step / 2 >= beatsPerChord) continue;
          // Steps 0, 3 and 6 fall on beats 0, 1.5 and 3 of the group.
          const float start = beat * (static_cast<float>(beatIndex) + 0.5f * step);
          // The roots lie from note 33 (A, 55 Hz) upwards within one octave, so C is 36 and G# is
          // 44.
          const float hz = MidiToHz(static_cast<float>(33 + (chords[k].root - 9 + 12) % 12));
          Oscillator o;
          Svf f;
          const size_t count = c.Samples(beat * 1.4f);
          for (size_t j = 0; j < count; ++j) {
            const float t = static_cast<float>(j) / sr;
            // The filter closes from 1150 towards 250 Hz, which gives the pluck. Retuning every 32
            // samples saves work and is too fine to hear; j = 0 is among them, so the filter is
            // set before its first use.
            if (j % 32 == 0) f.Set((250 + 900 * std::exp(-t / 0.07f)) * brightness, 1.2f, sr);
            // The second factor goes down to 0 over the note's last 50 ms, so the note does not
            // end in a click.
            const float env = AttackDecay(t, 0.004f, 0.28f) *
                              std::min(1.0f, std::max(0.0f, beat * 1.4f - t) / 0.05f);
            mix.Add(at(start), j, f.Lp(o.Saw(hz, sr)) * env * 0.35f * bassLevel);
          }
        }

  // Arpeggio: sixteenths up and down the chord, an octave above the pad, into a dotted-eighth
  // echo that wraps around the loop.
  LoopBuffer arp(n);
  for (int r = 0; r < repeats; ++r)
    for (size_t k = 0; k < chords.size(); ++k) {
      const std::vector<int>& tones = chords[k].tones;
      // Goes up the chord to the octave and back down without repeating the root: Am gives 0, 3,
      // 7, 12, 7, 3. A triad has six steps and a seventh chord eight.
      std::vector<int> pattern;
      for (int t : tones) pattern.push_back(t);
      pattern.push_back(12);
      for (size_t t = tones.size() - 1; t > 0; --t) pattern.push_back(tones[t]);
      const int steps = beatsPerChord * 4;
      for (int s = 0; s < steps; ++s) {
        const int beatIndex =
            (r * static_cast<int>(chords.size()) + static_cast<int>(k)) * beatsPerChord;
        const float start = beat * (static_cast<float>(beatIndex) + 0.25f * s);
        // The pattern begins again with each chord and wraps within it: with 16 sixteenths and six
        // steps, the last one is step 15 % 6 = 3. The roots start at note 69, an octave above the
        // pad's 57.
        const int midi = 69 + ((chords[k].root - 9 + 12) % 12) +
                         pattern[static_cast<size_t>(s) % pattern.size()];
        const float hz = MidiToHz(static_cast<float>(midi));
        // The first sixteenth of each beat is louder, which keeps the pulse clear when the
        // pattern's length does not fit the beat.
        const float accent = (s % 4 == 0) ? 1.0f : 0.7f;
        Oscillator o1, o2;
        const size_t count = c.Samples(0.25f);
        for (size_t j = 0; j < count; ++j) {
          const float t = static_cast<float>(j) / sr;
          const float v = (o1.Triangle(hz, sr) * 0.7f + o2.Square(hz, sr) * 0.15f) *
                          AttackDecay(t, 0.002f, 0.06f) * accent;
          arp.Add(at(start), j, v * 0.22f * arpLevel);
        }
      }
    }
  {
    // Three quarters of a beat, 0.45 s at 100 bpm. The tune is at least one beat long, so d stays
    // between 1 and n - 1 and the starting index n - d lies inside the buffer.
    const size_t d = std::max<size_t>(1, c.Samples(beat * 0.75f)) % n;
    std::vector<float>& a = arp.data();
    Svf dull;
    dull.Set(2500, 0.7f, sr);
    std::vector<float> echo(n, 0.0f);
    // Two passes round the loop let the feedback wrap from the end into the start.
    size_t from = n - d;  // the sample d behind, wrapping
    // The first pass reads zeros where the end has not been computed yet; the second finds the
    // tail there and carries it into the start. Samples are assigned, not added, so the second
    // pass replaces the first instead of doubling it.
    for (size_t i = 0; i < 2 * n; ++i) {
      const size_t to = i < n ? i : i - n;
      const float fb = dull.Lp(echo[from]);
      echo[to] = a[from] + fb * 0.4f;
      if (++from == n) from = 0;
    }
    // The dry arpeggio reaches the mix only here, together with its echo. The echo is made from
    // the arpeggio alone, so the pad, bass and drums stay without it.
    for (size_t i = 0; i < n; ++i) mix.data()[i] += a[i] + echo[i] * 0.35f;
  }

  // Drums: kick on 1 and 3, snare on 2 and 4, eighth-note hats with an open hat at bar ends.
  const int totalBeats = beatsPerChord * static_cast<int>(chords.size()) * repeats;
  for (int b = 0; b < totalBeats; ++b) {
    const float start = beat * static_cast<float>(b);
    // Kicks fall on the even beats, and the eighth beat of every eight gets one half a beat late
    // that leads into the next round: 0, 2, 4, 6 and 7.5. The count runs from the start of the
    // tune, independent of beatsPerChord.
    if (b % 2 == 0 || (b % 8 == 7)) {
      const float kickAt = (b % 8 == 7) ? start + beat * 0.5f : start;
      Oscillator o;
      const size_t count = c.Samples(0.35f);
      for (size_t j = 0; j < count; ++j) {
        const float t = static_cast<float>(j) / sr;
        // The drop from 155 towards 45 Hz makes the kick's knock. The tanh in the next line
        // thickens it before it is mixed.
        const float v = o.Sine(45 + 110 * std::exp(-t / 0.03f), sr) * AttackDecay(t, 0.001f, 0.13f);
        mix.Add(at(kickAt), j, std::tanh(2 * v) * 0.5f * drumLevel);
      }
    }
    if (b % 2 == 1) {
      Oscillator o;
      Svf f;
      f.Set(1800, 0.8f, sr);
      const size_t count = c.Samples(0.25f);
      for (size_t j = 0; j < count; ++j) {
        const float t = static_cast<float>(j) / sr;
        // The snare is mostly band-passed noise, with a 190 Hz tone that fades sooner and gives it
        // a body.
        const float v = f.Bp(c.White()) * AttackDecay(t, 0.001f, 0.07f) * 0.9f +
                        o.Sine(190, sr) * AttackDecay(t, 0.001f, 0.04f) * 0.4f;
        mix.Add(at(start), j, v * 0.35f * drumLevel);
      }
    }
    for (int h = 0; h < 2; ++h) {
      // The open hat falls on the second half of every fourth beat, and rings 0.2 s instead of
      // 0.06 s.
      const bool open = (b % 4 == 3) && h == 1;
      Svf f;
      f.Set(8000, 0.7f, sr);
      const size_t count = c.Samples(open ? 0.2f : 0.06f);
      for (size_t j = 0; j < count; ++j) {
        const float t = static_cast<float>(j) / sr;
        const float v = f.Hp(c.White()) * AttackDecay(t, 0.0005f, open ? 0.06f : 0.015f);
        // The hats between the beats are softer, 0.12 against 0.18, so the beat itself stays in
        // front.
        mix.Add(at(start + beat * 0.5f * h), j, v * (h ? 0.12f : 0.18f) * drumLevel);
      }
    }
  }

  // Lead: from the second time round, a simple tune on chord tones and the pentatonic steps
  // between them, one note per beat with the odd pair of eighths.
  if (repeats > 1 && leadLevel > 0) {
    static const int kPentatonic[] = {0, 3, 5, 7, 10, 12, 15};
    // An index into the scale, not a pitch. It starts in the middle of the seven entries and
    // carries over from note to note, so the tune moves in small steps.
    int degree = 3;
    // Starts after the first round of chords, so that round is heard without the tune.
    for (int b = beatsPerChord * static_cast<int>(chords.size()); b < totalBeats; ++b) {
      const size_t k = static_cast<size_t>((b / beatsPerChord) % static_cast<int>(chords.size()));
      // The upper end is not included, so this is true one time in four.
      const bool pair = c.rng.Range(0, 4) == 0;
      for (int half = 0; half < (pair ? 2 : 1); ++half) {
        // One note in six is a rest. The degree is not moved then, and the tune goes on from where
        // it stopped.
        if (c.rng.Range(0, 6) == 0) continue;  // a rest now and then
        // Moves by at most two places either way. The clamp keeps the index within the seven
        // entries of the scale.
        degree = std::clamp(degree + c.rng.Range(-2, 3), 0, 6);
        // On the chord's first beat land on its root, third or fifth.
        int semis = kPentatonic[degree];
        // The draw gives 0, 1 or 2, which every chord has, and so leaves out the seventh. Over C
        // the third is 4 + 3 = 7 above note 69, which is E. The degree is untouched, so the walk
        // continues from its own place on the next note.
        if (b % beatsPerChord == 0 && half == 0)
          semis = chords[k].tones[static_cast<size_t>(c.rng.Range(0, 3))] +
                  ((chords[k].root - 9 + 12) % 12);
        const float hz = MidiToHz(static_cast<float>(69 + semis));
        const float start = beat * (static_cast<float>(b) + 0.5f * half);
        const float len = beat * (pair ? 0.45f : 0.9f);
        Oscillator o1, o2;
        const size_t count = c.Samples(len + 0.2f);
        for (size_t j = 0; j < count; ++j) {
          const float t = static_cast<float>(j) / sr;
          // The vibrato grows over the first 0.3 s and stays within 0.4 % of the pitch, so short
          // notes sound almost straight.
          const float vib = 1 + 0.004f * std::sin(kTwoPi * 5.5f * t) * std::min(1.0f, t / 0.3f);
          // The note swells in 10 ms and fades slowly by itself; after len it is let go quickly.
          // The extra 0.2 s in count leaves room for that release.
          const float env = std::min(1.0f, t / 0.01f) * std::exp(-t / 0.6f) *
                            (t < len ? 1.0f : std::exp(-(t - len) / 0.05f));
          const float v = o1.Sine(hz * vib, sr) * 0.8f + o2.Square(hz * vib, sr) * 0.12f;
          mix.Add(at(start), j, v * env * 0.25f * leadLevel);
        }
      }
    }
  }

  std::vector<float>& out = mix.data();
  // The layers can add up to more than 1. The tanh rounds such peaks off, and it works sample by
  // sample, so it does not disturb the seam.
  for (float& v : out) v = std::tanh(1.3f * v);
  return {std::move(out), true};
}

// Rocket motor: the roar of burning propellant (rumble under a bright hiss) with the rapid,
// irregular throb of an unsteady burn and a thin nozzle whistle; an airy whirr at low levels.
SynthResult MotorLoop(SynthParams& p, SynthContext& c) {
  const float duration = p.Num("duration", 1.5f, 0.25f, 10);
  const float rumbleCutoff = p.Num("rumbleCutoff", 160, 30, 1000);
  const float rumble = p.Num("rumble", 0.9f, 0, 2);
  const float hissCutoff = p.Num("hissCutoff", 5000, 300, 16000);
  const float hiss = p.Num("hiss", 0.8f, 0, 2);
  const float throbHz = p.Num("throbHz", 31, 1, 120);
  const float throbDepth = p.Num("throbDepth", 0.35f, 0, 0.9f);
  const float whistleHz = p.Num("whistleHz", 2300, 200, 9000);
  const float whistle = p.Num("whistle", 0.05f, 0, 1);
  const float drive = p.Num("drive", 1.6f, 0.5f, 6);
  p.Finish();

  const size_t n = c.Samples(duration);
  const std::vector<float> white = WhiteTable(c, n);
  const std::vector<float> white2 = WhiteTable(c, n);
  // Forty points a second, 60 for the default 1.5 s, which is quick enough to sound like a rough
  // burn and not like a slow swell.
  const SmoothRandom unsteady(c.rng, std::max(8, static_cast<int>(duration * 40)));
  // Kept in Hz, because the render function multiplies by seconds. The adjustment matters with the
  // defaults: 31 Hz over 1.5 s would be 46.5 cycles and would meet the start half a turn off.
  const float throb = LoopFrequency(throbHz, duration);
  const float tone = LoopFrequency(whistleHz, duration);
  Svf rumbleF, rumbleF2, hissLp, hissHp;
  rumbleF.Set(rumbleCutoff, 0.8f, c.sr);
  rumbleF2.Set(rumbleCutoff * 1.7f, 0.7f, c.sr);
  hissLp.Set(hissCutoff, 0.6f, c.sr);
  hissHp.Set(900, 0.7f, c.sr);
  const float rumbleGain = NoiseGain(rumbleCutoff, c.sr) * 0.6f;
  const float hissGain = NoiseGain(hissCutoff, c.sr) * 0.3f;
  auto out = RenderLoop(n, [&](size_t i) {
    const float phase = static_cast<float>(i) / static_cast<float>(n);
    const float t = phase * duration;
    // Half of the throb is regular and half random, so there is a pitch to it without the evenness
    // of a machine.
    const float mod =
        1 + throbDepth * (0.5f * std::sin(kTwoPi * throb * t) + 0.5f * unsteady.At(phase));
    // The second low-pass sits higher, 272 Hz against 160 by default, so it leaves the rumble's
    // band alone and trims what the first lets through above it.
    const float low = rumbleF2.Lp(rumbleF.Lp(white[i])) * rumbleGain * rumble;
    const float high = hissHp.Hp(hissLp.Lp(white2[i])) * hissGain * hiss;
    // Reads the same curve three times as fast, so the whistle wavers out of step with the throb.
    // Three is a whole number, so the curve still ends where the loop begins.
    const float w = std::sin(kTwoPi * tone * t) * whistle * (0.7f + 0.3f * unsteady.At(phase * 3));
    return std::tanh(drive * ((low + high) * mod + w));
  });
  return {std::move(out), true};
}

}  // namespace

// The table through which a recipe's name leads to its function; a recipe that is not listed
// cannot be reached, as the functions are private to this file. It is built on the first call and
// lives until the program ends, so callers may keep the reference.
const SynthRecipes& SoundRecipes() {
  // One recipe a line.
  // clang-format off
  static const SynthRecipes recipes = {
      {"gunshot", Gunshot},
      {"rocket", Rocket},
      {"thump", Thump},
      {"knock", Knock},
      {"hiss_loop", HissLoop},
      {"hum_loop", HumLoop},
      {"explosion", Explosion},
      {"rotor_loop", RotorLoop},
      {"engine_loop", EngineLoop},
      {"jet_loop", JetLoop},
      {"wind_loop", WindLoop},
      {"footstep", Footstep},
      {"voice", Voice},
      {"swoosh", Swoosh},
      {"chime", Chime},
      {"click", Click},
      {"mechanism", Mechanism},
      {"music", Music},
      {"motor_loop", MotorLoop},
  };
  // clang-format on
  return recipes;
}

}  // namespace gb::game
