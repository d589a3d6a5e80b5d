import { StatusBadge } from '../../../ui/StatusBadge';

// The badge tone comes from the status word, so each severity borrows the word of its tone.
const TONE_WORD: Record<string, string> = { critical: 'error', warning: 'waiting', info: 'neutral' };

export function SeverityBadge({ severity, dot = false }: { severity: string; dot?: boolean }) {
  return <StatusBadge status={TONE_WORD[severity] ?? 'neutral'} label={severity} dot={dot} />;
}
