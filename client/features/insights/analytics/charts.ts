import { groupDigits } from '../shared/format';
import type { SeriesPoint } from './model';

const fixed = (n: number) => n.toFixed(1);

/** Polyline points of a 200 × 60 sparkline; empty for an empty series. */
export function sparklinePoints(values: readonly number[]): string {
  if (values.length === 0) return '';
  const min = Math.min(...values);
  const max = Math.max(...values);
  const range = max - min === 0 ? 1 : max - min;
  const step = 192 / Math.max(values.length - 1, 1);
  return values.map((v, i) => `${fixed(4 + step * i)},${fixed(56 - ((v - min) / range) * 52)}`).join(' ');
}

export function seriesTotal(series: readonly SeriesPoint[]): string {
  return groupDigits(series.reduce((sum, p) => sum + p.value, 0));
}

const BAR_TONES = ['accent', 'info', 'success', 'warning', 'error'] as const;
export type BarTone = (typeof BAR_TONES)[number];
export type DistributionBar = { key: string; label: string; count: number; width: number; tone: BarTone };

function capitalised(key: string): string {
  const text = key.replaceAll('_', ' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function distributionBars(counts: Readonly<Record<string, number>>): DistributionBar[] {
  const entries = Object.entries(counts).sort((a, b) => b[1] - a[1]);
  const largest = entries.length === 0 ? 1 : Math.max(entries[0]![1], 1);
  return entries.map(([key, count], i) => ({
    key,
    label: capitalised(key),
    count,
    width: Math.round((count / largest) * 100),
    tone: BAR_TONES[i % BAR_TONES.length]!,
  }));
}

export function rateTone(rate: number): 'success' | 'warning' | 'error' {
  if (rate >= 80) return 'success';
  if (rate >= 50) return 'warning';
  return 'error';
}

export function rateText(rate: number): string {
  return `${rate.toFixed(1)}%`;
}
