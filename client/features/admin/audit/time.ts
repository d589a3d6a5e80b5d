import { absoluteText, parseTime } from '../../../ui/relativeTime';

export function auditTime(iso: string): string {
  const date = parseTime(iso);
  return date ? absoluteText(date) : 'N/A';
}
