import type { SearchProvider } from '../../ui/manifest';
import { loadedRecords } from '../../ui/searchSources';

export const broadcastSearch: SearchProvider = {
  type: 'Broadcast',
  records: (state) =>
    loadedRecords(state.visibleBroadcasts, state.broadcasts).map((b) => ({
      id: b.id,
      type: 'Broadcast',
      label: b.name,
      supportingText: `${b.status} - ${b.recipientCount} recipients`,
      route: `/app/broadcasts/${b.id}`,
      keywords: [b.name, b.status, b.channel, b.description],
    })),
};

export const templateSearch: SearchProvider = {
  type: 'Template',
  records: (state) =>
    state.templates.map((t) => ({
      id: t.id,
      type: 'Template',
      label: t.name,
      supportingText: `${t.category} - ${t.status}`,
      route: '/app/templates',
      keywords: [t.name, t.category, t.status, t.body.slice(0, 80)],
    })),
};

export const segmentSearch: SearchProvider = {
  type: 'Segment',
  records: (state) =>
    state.segments.map((s) => ({
      id: s.id,
      type: 'Segment',
      label: s.name,
      supportingText: s.description,
      route: '/app/segments',
      keywords: [s.name, s.description],
    })),
};
