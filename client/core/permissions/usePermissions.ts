import { useState } from 'react';
import { useAppStore, type AppStore } from '../store/appStore';
import { createPermissionCheck, type PermissionCheck } from './check';

/**
 * The permission check of a screen: the role is resolved when the screen is first
 * shown and the answer is kept while it stays shown.
 */
export function usePermissions(store: AppStore = useAppStore): PermissionCheck {
  const [check] = useState(() => createPermissionCheck(store.getState().getCurrentUserRole()));
  return check;
}
