import { adminManifest } from '../features/admin/manifest';
import { channelsManifest } from '../features/channels/manifest';
import { commerceManifest } from '../features/commerce/manifest';
import { customersManifest } from '../features/customers/manifest';
import { engagementManifest } from '../features/engagement/manifest';
import { insightsManifest } from '../features/insights/manifest';
import { platformManifest } from '../features/platform/manifest';
import { inboxManifest } from '../features/inbox/manifest';
import { tasksManifest } from '../features/tasks/manifest';
import { ticketsManifest } from '../features/tickets/manifest';
import type { FeatureManifest } from '../ui/manifest';

/** Every feature of the app: one line each. */
export const featureManifests: readonly FeatureManifest[] = [
  inboxManifest,
  customersManifest,
  ticketsManifest,
  tasksManifest,
  commerceManifest,
  engagementManifest,
  adminManifest,
  channelsManifest,
  insightsManifest,
  platformManifest,
];
