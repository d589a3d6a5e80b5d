import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerTicketSlice } from './register';
import { ticketSearch } from './search';

export const ticketsManifest: FeatureManifest = {
  id: 'tickets',
  routes: [
    { path: 'tickets', screen: lazy(() => import('./screens/TicketListScreen').then((m) => ({ default: m.TicketListScreen }))) },
    { path: 'tickets/:ticketId', screen: lazy(() => import('./screens/TicketDetailScreen').then((m) => ({ default: m.TicketDetailScreen }))) },
  ],
  registerSlice: registerTicketSlice,
  resetFields: ['tickets', 'visibleTickets', 'ticketState', 'ticketTotal', 'ticketAgents'],
  cacheEntities: ['tickets'],
  search: [ticketSearch],
};
