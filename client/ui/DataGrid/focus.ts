import type { LeaveDirection } from './keys';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Moves focus to the first focusable element after the grid, or the last one before it. */
export function focusOutside(grid: HTMLElement, to: LeaveDirection): void {
  const scope = grid.closest('[role="dialog"]') ?? grid.ownerDocument.body;
  const outside = [...scope.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el !== grid && !grid.contains(el));
  const following = (el: HTMLElement) => (grid.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  const target = to === 'after' ? outside.find(following) : outside.filter((el) => !following(el)).at(-1);
  target?.focus();
}
