// The frame clock the world fills in at the start of every frame and every fixed step.
//
//   void Update() { transform.position += velocity * time.deltaTime; }
//
// All values are in seconds except frameCount. timeScale scales the game clock (time, deltaTime,
// fixedTime); unscaledTime and realtimeSinceStartup ignore it.
#pragma once

namespace gb {

struct Time {
  float time = 0;                // s, game clock at the start of this frame
  float deltaTime = 0;           // s, game time since the previous frame (fixedDeltaTime in a step)
  float fixedTime = 0;           // s, game time at which the latest physics step began
  float fixedDeltaTime = 0.02f;  // s, length of one physics step
  float unscaledTime = 0;        // s, like time but ignoring timeScale
  int frameCount = 0;            // frames started since the world began
  float timeScale = 1;           // 0 pauses the game clock, 1 is real time
  double realtimeSinceStartup = 0;  // s, wall clock since the process started
};

}  // namespace gb
