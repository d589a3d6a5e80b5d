import { useEffect, useState } from 'react';
import { Navigate, Outlet, useLocation } from 'react-router';
import { replayMutationsOnce } from '../../core/offline/defaults';
import { watchReplayTriggers } from '../../core/offline/replayTriggers';
import { useAppStore } from '../../core/store/appStore';
import { authenticatedNavigation } from '../config/navigation';
import { NotificationsPanel } from '../notifications/NotificationsPanel';
import { LaunchBanner } from '../launch/LaunchBanner';
import { LaunchPlan } from '../launch/LaunchPlan';
import { useLaunchPlan } from '../launch/useLaunchPlan';
import { CommandPalette } from '../search/CommandPalette';
import { StackedToaster } from '../notifications/stackedToasts';
import { StoreToastHost } from '../notifications/StoreToastHost';
import { ThemeController } from '../theme/ThemeController';
import { OfflineBanner, SupportSessionBanner } from './Banners';
import { useFirstScreen } from './firstScreen';
import { pageTitleFor } from './navigationRules';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { useShortcuts } from './useShortcuts';
import './shell.css';

function useFrameLifecycle() {
  const hydrateNotifications = useAppStore((s) => s.hydrateNotifications);
  useEffect(() => {
    void hydrateNotifications();
  }, [hydrateNotifications]);
  useEffect(() => watchReplayTriggers(useAppStore, replayMutationsOnce), []);
  useShortcuts();
}

/** The screen key drawn without its entrance: the program's first screen, until the path changes. */
function useInstantScreen(pathname: string): string | undefined {
  const first = useFirstScreen();
  const [instant, setInstant] = useState(() => (first ? screenKey(pathname) : undefined));
  if (instant !== undefined && instant !== screenKey(pathname)) setInstant(undefined);
  return instant;
}

function FrameBody() {
  const session = useAppStore((s) => s.session);
  const { pathname } = useLocation();
  const instant = useInstantScreen(pathname);
  useFrameLifecycle();
  const launch = useLaunchPlan(session);
  if (!session) return <Navigate to="/login" replace />;

  const title = pageTitleFor(authenticatedNavigation, pathname);
  // A new screen enters afresh; choosing a conversation changes the address but not the screen,
  // and remounting the inbox would take the caret out of its search and reset its scroll.
  return (
    <>
      <Sidebar session={session} />
      <div className="frame-column">
        <SupportSessionBanner session={session} />
        <OfflineBanner />
        <TopBar session={session} title={title} />
        {launch.bannerStep !== undefined ? <LaunchBanner stepParam={launch.bannerStep} onReturn={launch.returnFromBanner} /> : null}
        <main className="frame-main" aria-label={`${title} workspace`}>
          <div key={screenKey(pathname)} className="route-enter" data-instant={instant === screenKey(pathname) ? '' : undefined}>
            <Outlet />
          </div>
        </main>
      </div>
      <NotificationsPanel />
      <CommandPalette />
      {launch.open ? (
        <LaunchPlan organizationName={session.organization.name} initialStep={launch.step} onDismiss={launch.dismiss} onOpenTask={launch.openTask} />
      ) : null}
      <StoreToastHost />
      <StackedToaster />
    </>
  );
}

export function WorkspaceFrame() {
  return (
    <ThemeController className="frame">
      <FrameBody />
    </ThemeController>
  );
}

function screenKey(pathname: string): string {
  return pathname.startsWith('/app/inbox/') ? '/app/inbox' : pathname;
}
