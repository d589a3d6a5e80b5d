import { adminManifest } from '../features/admin/manifest';
import { customersManifest } from '../features/customers/manifest';
import { engagementManifest } from '../features/engagement/manifest';
import type { FeatureManifest } from '../ui/manifest';

/** Every feature of the app: one line each. */
export const featureManifests: readonly FeatureManifest[] = [customersManifest, adminManifest, engagementManifest];
