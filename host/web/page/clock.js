// The page's clocks: the real one (performance.now, Date.now and timers), or, with
// ?virtual-time=..., a virtual one that moves only when a test says so. Every timer the page
// sets goes through `clock`, which counts its wake-ups.
import {stats} from './stats.js';

class RealClock {
  constructor() {
    this.active = new Set();
  }
  now() {
    return performance.now();
  }
  wallNow() {
    return Date.now();
  }
  setTimer(fn, ms) {
    const id = setTimeout(() => {
      this.active.delete(id);
      ++stats.wakeups;
      fn();
    }, ms);
    this.active.add(id);
    return id;
  }
  clearTimer(id) {
    clearTimeout(id);
    this.active.delete(id);
  }
  get activeTimers() {
    return this.active.size;
  }
}

// Lets the program run to its next wait after something woke it.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

class VirtualClock {
  constructor(wallStartMs) {
    this.t = 0;
    this.wallStartMs = wallStartMs;
    this.timers = [];
    this.nextId = 1;
  }
  now() {
    return this.t;
  }
  wallNow() {
    return Math.floor(this.wallStartMs + this.t);
  }
  setTimer(fn, ms) {
    const id = this.nextId++;
    this.timers.push({id, at: this.t + Math.max(0, ms), fn});
    return id;
  }
  clearTimer(id) {
    this.timers = this.timers.filter((timer) => timer.id !== id);
  }
  get activeTimers() {
    return this.timers.length;
  }
  // Moves time on by `ms`, firing each timer at its moment and letting the program run after.
  async advance(ms) {
    const end = this.t + ms;
    for (;;) {
      await settle();
      this.timers.sort((a, b) => a.at - b.at || a.id - b.id);
      const next = this.timers[0];
      if (!next || next.at > end) break;
      this.timers.shift();
      this.t = Math.max(this.t, next.at);
      ++stats.wakeups;
      next.fn();
    }
    this.t = end;
    await settle();
  }
  // Moves time on without firing the timers, as a hidden tab's throttled timers do.
  jump(ms) {
    this.t += ms;
  }
}

export const query = new URLSearchParams(location.search);
const virtualStart = query.get('virtual-time');
export const clock = virtualStart
  ? new VirtualClock(new Date(virtualStart).getTime())
  : new RealClock();
