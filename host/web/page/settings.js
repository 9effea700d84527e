// The country settings the program is told: the 12- or 24-hour clock and the separator after the
// hour, as the browser's locale writes a time.
export function ClockSettings() {
  const settings = {hours: 0, separator: ':'};
  try {
    const format = new Intl.DateTimeFormat(undefined, {
      hour: 'numeric',
      minute: '2-digit',
      second: '2-digit',
    });
    const options = format.resolvedOptions();
    if (options.hourCycle) {
      settings.hours = options.hourCycle === 'h11' || options.hourCycle === 'h12' ? 12 : 24;
    } else if (options.hour12 !== undefined) {
      settings.hours = options.hour12 ? 12 : 24;
    }
    const parts = format.formatToParts(new Date(2000, 0, 1, 13, 5, 7));
    const after = parts[parts.findIndex((part) => part.type === 'hour') + 1];
    if (after && after.type === 'literal' && /^[!-~]{1,2}$/.test(after.value)) {
      settings.separator = after.value;
    }
  } catch (error) {
    console.warn('brunomel: no country settings:', error);
  }
  return settings;
}
