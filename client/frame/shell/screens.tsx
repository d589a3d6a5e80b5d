import { Suspense, type ReactElement } from 'react';
import type { FeatureManifest, NavItem } from '../../ui/manifest';
import { ScreenPlaceholder } from './ScreenPlaceholder';

/** Screens of /app whose feature has not landed yet: path below /app and the screen's name. */
const placeholders: readonly (readonly [string, string])[] = [
  ['customers', 'Customers'],
  ['customers/:customerId', 'Customer'],
  ['tasks', 'Tasks'],
  ['orders', 'Orders'],
  ['orders/:orderId', 'Order'],
  ['products', 'Products'],
  ['products/:productId', 'Product'],
  ['catalogues', 'Catalogues'],
  ['catalogues/:catalogueId', 'Catalogue'],
  ['broadcasts', 'Broadcasts'],
  ['broadcasts/new', 'New broadcast'],
  ['broadcasts/:broadcastId', 'Broadcast'],
  ['tickets', 'Tickets'],
  ['tickets/:ticketId', 'Ticket'],
  ['automations', 'Automations'],
  ['automations/:automationId', 'Automations'],
  ['templates', 'Templates'],
  ['segments', 'Segments'],
  ['audit', 'Audit log'],
  ['audit/:eventId', 'Audit event'],
];

export type AppScreenRoute = { path: string; element: ReactElement };

/** The child routes of /app: every feature's screens, then placeholders for unclaimed paths. */
export function appScreenRoutes(manifests: readonly FeatureManifest[]): AppScreenRoute[] {
  const routes: AppScreenRoute[] = [];
  for (const manifest of manifests) {
    for (const { path, screen: Screen } of manifest.routes ?? []) {
      routes.push({
        path,
        element: (
          <Suspense fallback={<div className="screen-loading" aria-busy="true" />}>
            <Screen />
          </Suspense>
        ),
      });
    }
  }
  const claimed = new Set(routes.map((r) => r.path));
  for (const [path, name] of placeholders) {
    if (!claimed.has(path)) routes.push({ path, element: <ScreenPlaceholder name={name} /> });
  }
  return routes;
}

/** The console a feature supplies, or a placeholder until one does. */
export function platformConsoleScreen(manifests: readonly FeatureManifest[], navigation: readonly NavItem[]): ReactElement {
  const Console = manifests.find((m) => m.console)?.console?.screen;
  if (!Console) return <ScreenPlaceholder name="Platform Admin" />;
  return (
    <Suspense fallback={<div className="screen-loading" aria-busy="true" />}>
      <Console navigation={navigation} />
    </Suspense>
  );
}
