import { useEffect, useMemo, useState } from 'react';
import { isApiError } from '../../../core/api/apiError';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { copilotService, inboxLinks } from '../api';
import type { Flow } from '../model';
import { runIfPresent, storeCustomers, type InboxCustomer } from '../related';

/**
 * What the inbox does each time it is shown: load the conversations and what its selectors
 * offer, ask whether AI drafts are available, and open the conversation the address names.
 * Answers whether drafts are available.
 */
export function useInboxEntry(pathId: string | undefined): boolean {
  const { can } = usePermissions();
  const canDraft = can('copilot.use');
  const [draftsAvailable, setDraftsAvailable] = useState(false);
  useEffect(() => {
    const store = useAppStore.getState();
    void store.loadConversations();
    for (const action of ['loadCustomers', 'loadCustomerTags', 'loadTeamMembers']) {
      void runIfPresent(store, action).catch(() => undefined);
    }
    if (pathId !== undefined && pathId !== store.selectedConversationId) void store.selectConversation(pathId);
  }, [pathId]);
  useEffect(() => {
    if (!canDraft) return;
    let live = true;
    copilotService.readiness().then(
      (r) => live && setDraftsAvailable(r.configured && r.enabled),
      () => live && setDraftsAvailable(false),
    );
    return () => {
      live = false;
    };
  }, [canDraft, pathId]);
  return canDraft && draftsAvailable;
}

/**
 * The open conversation's customer: the store's copy when the customer list holds it, otherwise
 * the record fetched by id (the list holds one page of customers).
 */
export function useOpenCustomer(customerId: string | undefined) {
  const stored = useAppStore((s) => (customerId === undefined ? undefined : storeCustomers(s).find((c) => c.id === customerId)));
  const [fetched, setFetched] = useState<InboxCustomer | undefined>();
  useEffect(() => {
    if (customerId === undefined || stored !== undefined) return;
    let live = true;
    inboxLinks.getCustomer(customerId).then(
      (c) => live && setFetched(c),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [customerId, stored]);
  const customer = stored ?? (fetched?.id === customerId ? fetched : undefined);
  return { customer, replace: setFetched };
}

/** Published Flows of the conversation's WhatsApp connection; none when they cannot be listed. */
export function usePublishedFlows(connectionId: string | undefined): Flow[] {
  const [answer, setAnswer] = useState<{ forId: string; flows: Flow[] }>();
  useEffect(() => {
    if (connectionId === undefined) return;
    let live = true;
    inboxLinks.listFlows(connectionId).then(
      (flows) => live && setAnswer({ forId: connectionId, flows: flows.filter((f) => f.status === 'published') }),
      (error: unknown) => {
        // 404: the server has no Flows for this connection (or none at all); the selector hides.
        if (live && (!isApiError(error) || error.status !== 0)) setAnswer({ forId: connectionId, flows: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [connectionId]);
  return useMemo(() => (answer && answer.forId === connectionId ? answer.flows : []), [answer, connectionId]);
}
