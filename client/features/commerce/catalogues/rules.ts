/** The new order after moving one product up or down, or nothing when it cannot move. */
export function movedOrder(ids: readonly string[], productId: string, direction: 'up' | 'down'): string[] | undefined {
  const p = ids.indexOf(productId);
  const q = direction === 'up' ? p - 1 : p + 1;
  if (p < 0 || q < 0 || q >= ids.length) return undefined;
  const next = [...ids];
  next.splice(p, 1);
  next.splice(q, 0, productId);
  return next;
}

/** The form's ticked products in catalogue order: kept ones where they were, new ones after. */
export function membershipOrder(current: readonly string[], ticked: readonly string[]): string[] {
  return [...current.filter((id) => ticked.includes(id)), ...ticked.filter((id) => !current.includes(id))];
}

/** "Add product" keeps its choice while still offered, else the first offered. */
export function addChoice(offered: readonly string[], current: string | undefined): string | undefined {
  return current !== undefined && offered.includes(current) ? current : offered[0];
}
