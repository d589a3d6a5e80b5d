import { useEffect, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../core/permissions/usePermissions';
import { useAppStore } from '../../core/store/appStore';
import { customerService } from './api';
import { conversationsOf, type RelatedConversation } from './related';

/**
 * The customer's conversations as the server lists them, with the store's copies (fresher after
 * an action in the inbox) taking precedence. Where the server cannot list them, the store's alone.
 */
export function useCustomerConversations(customerId: string): RelatedConversation[] {
  const stored = useAppStore(useShallow((s) => conversationsOf(s, customerId)));
  const canRead = usePermissions().can('inbox.view');
  const [answer, setAnswer] = useState<{ forId: string; rows: RelatedConversation[] }>();
  useEffect(() => {
    if (!canRead) return;
    let live = true;
    customerService.listConversations(customerId).then(
      (rows) => live && setAnswer({ forId: customerId, rows }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [customerId, canRead]);
  const fetched = useMemo(() => (answer?.forId === customerId ? answer.rows : []), [answer, customerId]);
  return useMemo(() => {
    const byId = new Map(fetched.map((c) => [c.id, c]));
    for (const c of stored) byId.set(c.id, c);
    return [...byId.values()].sort((a, b) => (a.lastMessageAt < b.lastMessageAt ? 1 : a.lastMessageAt > b.lastMessageAt ? -1 : 0));
  }, [fetched, stored]);
}
