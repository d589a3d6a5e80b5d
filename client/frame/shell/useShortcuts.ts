import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import { authenticatedNavigation } from '../config/navigation';
import { shortcutKeyOf } from './navigationRules';

/** Ctrl+key to route, from the navigation entries' shortcuts. */
const routeKeys: ReadonlyMap<string, string> = new Map(
  authenticatedNavigation.flatMap((item) => {
    const key = shortcutKeyOf(item);
    return key ? [[key, item.route] as const] : [];
  }),
);

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  // Check boxes, radios and buttons take no text.
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(target.type);
}

/** The frame's document-wide keys. Navigation ignores permissions: the screen shows its own state. */
export function useShortcuts(): void {
  const navigate = useNavigate();
  useEffect(() => {
    const handle = (event: KeyboardEvent) => {
      const store = useAppStore.getState();
      if (event.key === 'Escape') {
        store.closeSearch();
        store.closeNotifications();
        return;
      }
      if (!(event.ctrlKey || event.metaKey) || event.altKey || isTypingTarget(event.target)) return;
      const key = event.key.toLowerCase();
      if (key === 'k') {
        event.preventDefault();
        void store.openSearch();
        return;
      }
      const route = routeKeys.get(key);
      if (route) {
        event.preventDefault();
        navigate(route);
      }
    };
    document.addEventListener('keydown', handle);
    return () => document.removeEventListener('keydown', handle);
  }, [navigate]);
}
