import type { SearchProvider } from '../../ui/manifest';
import { loadedRecords } from '../../ui/searchSources';

export const ticketSearch: SearchProvider = {
  type: 'Ticket',
  records: (state) =>
    loadedRecords(state.visibleTickets, state.tickets).map((t) => ({
      id: t.id,
      type: 'Ticket',
      label: `${t.ticketNumber}: ${t.title}`,
      supportingText: `${t.status} - ${t.priority}`,
      route: `/app/tickets/${t.id}`,
      keywords: [t.ticketNumber, t.title, t.status, t.priority, t.category],
    })),
};
