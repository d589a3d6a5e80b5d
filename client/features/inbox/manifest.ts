import { Inbox, Sparkles } from 'lucide-react';
import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerConversationSlice } from './register';
import { lookupCustomers } from './related';

const InboxScreen = lazy(() => import('./screens/InboxScreen').then((m) => ({ default: m.InboxScreen })));
const CopilotScreen = lazy(() => import('./screens/CopilotScreen').then((m) => ({ default: m.CopilotScreen })));

export const inboxManifest: FeatureManifest = {
  id: 'inbox',
  routes: [
    { path: 'inbox', screen: InboxScreen },
    { path: 'inbox/:conversationId', screen: InboxScreen },
    { path: 'copilot', screen: CopilotScreen },
  ],
  navigation: [
    { id: 'inbox', label: 'Inbox', route: '/app/inbox', icon: Inbox, group: 'Workspace', shortcut: 'Ctrl+2', permission: 'inbox.view', position: 20 },
    { id: 'copilot', label: 'AI Copilot', route: '/app/copilot', icon: Sparkles, group: 'Intelligence', permission: 'copilot.use', position: 110 },
  ],
  registerSlice: registerConversationSlice,
  resetFields: ['conversations', 'visibleConversations', 'conversationTotal', 'conversationState', 'messages', 'olderMessageCursors', 'olderMessagesLoading', 'linkedConversation'],
  cacheEntities: ['conversations'],
  search: [
    {
    type: 'conversation',
    records: (state) => {
      const customers = lookupCustomers(state);
      return state.conversations.map((c) => {
        const customer = customers.get(c.customerId);
        const name = customer ? `${customer.firstName} ${customer.lastName}`.trim() : c.customerName;
        const label = name ? `${name} conversation` : 'Conversation';
        return {
          id: c.id,
          type: 'conversation',
          label,
          supportingText: `${c.status} - ${c.lastMessagePreview}`,
          route: `/app/inbox/${encodeURIComponent(c.id)}`,
          keywords: [label, c.status, c.lastMessagePreview, customer?.phone ?? ''],
        };
      });
    },
    },
  ],
};
