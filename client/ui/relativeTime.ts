const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const MONTH = 30 * DAY;
const YEAR = 365 * DAY;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function plural(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? '' : 's'}`;
}

function distanceWords(ms: number): string {
  if (ms < 45_000) return 'less than a minute';
  if (ms < 45 * MINUTE) return plural(Math.max(1, Math.round(ms / MINUTE)), 'minute');
  if (ms < DAY) return `about ${plural(Math.round(ms / HOUR), 'hour')}`;
  if (ms < MONTH) return plural(Math.round(ms / DAY), 'day');
  if (ms < YEAR) return plural(Math.max(1, Math.round(ms / MONTH)), 'month');
  return `about ${plural(Math.round(ms / YEAR), 'year')}`;
}

export function parseTime(iso: string | null | undefined): Date | undefined {
  if (!iso) return undefined;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

export function relativeText(date: Date, now: Date = new Date()): string {
  const delta = date.getTime() - now.getTime();
  const words = distanceWords(Math.abs(delta));
  return delta > 0 ? `in ${words}` : `${words} ago`;
}

/** "d MMM yyyy, HH:mm" in local time. */
export function absoluteText(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()}, ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
