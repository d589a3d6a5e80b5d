/** Status badge of a member: active, pending (invited), paused (suspended), disabled (deactivated). */
export function memberStatusBadge(status: string): { status: string; label: string } {
  const tone: Record<string, string> = { active: 'active', invited: 'pending', suspended: 'paused', deactivated: 'disabled' };
  return { status: tone[status] ?? 'neutral', label: status };
}
