import { absoluteText, parseTime } from '../../../frame/shared/relativeTime';

export function auditTime(iso: string): string {
  const date = parseTime(iso);
  return date ? absoluteText(date) : 'N/A';
}
