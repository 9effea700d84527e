// What the page counts for its tests and the bench: timer wake-ups, presents, key-downs, the
// moment of the first frame, each run's exit status and the screen wake lock's state.
export const stats = {
  wakeups: 0,
  presents: 0,
  keyDowns: 0,
  firstFrameMs: null,
  endings: [],
  screenLock: null,
};
