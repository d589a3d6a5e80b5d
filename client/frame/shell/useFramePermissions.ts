import { useMemo } from 'react';
import { createPermissionCheck, type PermissionCheck } from '../../core/permissions/check';
import { useAppStore } from '../../core/store/appStore';

/**
 * The frame stays mounted across screens, so unlike a screen it follows the session and
 * the role list as they change (the sidebar updates once the workspace roles load).
 */
export function useFramePermissions(): PermissionCheck {
  const session = useAppStore((s) => s.session);
  const roles = useAppStore((s) => s.roles);
  return useMemo(
    () => createPermissionCheck(useAppStore.getState().getCurrentUserRole()),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [session, roles],
  );
}
