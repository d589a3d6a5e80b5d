import { Link, Outlet, useLocation, useNavigate } from 'react-router';
import { useAppStore } from '../../../core/store/appStore';
import type { NavItem } from '../../../ui/manifest';
import { platformService } from '../api';
import { ConsoleSearch } from '../components/ConsoleSearch';

export function isEntryActive(route: string, path: string): boolean {
  return path === route || path.startsWith(`${route}/`);
}

/** "Workspace diagnostics" on a diagnostics page, else the entry at this address, else the first. */
export function consolePageName(navigation: readonly NavItem[], path: string): string {
  if (/^\/platform-admin\/workspaces\/[^/]+\/?$/.test(path)) return 'Workspace diagnostics';
  return (navigation.find((item) => item.route === path) ?? navigation[0])?.label ?? '';
}

function ConsoleSidebar({ navigation, path }: { navigation: readonly NavItem[]; path: string }) {
  const session = useAppStore((s) => s.session);
  const logout = useAppStore((s) => s.logout);
  const navigate = useNavigate();
  const user = session?.user;
  return (
    <aside className="sidebar platform-sidebar">
      <div className="sidebar-head">
        <img src={`${import.meta.env.BASE_URL}mark.svg`} alt="" width={28} height={28} />
        <div className="sidebar-brand">
          <span className="sidebar-product">Quorvia</span>
          <span className="sidebar-tagline">Owner control plane</span>
        </div>
      </div>
      <div className="platform-context">
        <strong>Platform administrator</strong>
        <span>Cross-workspace access</span>
      </div>
      <nav className="sidebar-nav" aria-label="Platform administration navigation">
        <div className="nav-section-label">Quorvia platform</div>
        {navigation.map((item) => {
          const active = isEntryActive(item.route, path);
          const Icon = item.icon;
          return (
            <Link key={item.id} to={item.route} className={`nav-link${active ? ' is-active' : ''}`} aria-current={active ? 'page' : undefined}>
              <Icon size={18} aria-hidden="true" className="nav-icon" />
              <span className="nav-label">{item.label}</span>
            </Link>
          );
        })}
      </nav>
      <div className="sidebar-footer platform-sidebar-footer">
        <Link to="/app/dashboard" className="nav-link">
          <span className="nav-label">Back to workspace</span>
        </Link>
        {user ? (
          <div className="platform-operator">
            <span className="avatar" aria-hidden="true">
              {user.avatarInitials}
            </span>
            <span className="platform-operator-text">
              <span>{user.name}</span>
              <span>{user.email}</span>
            </span>
          </div>
        ) : null}
        <button
          type="button"
          className="btn btn-ghost btn-sm platform-signout"
          onClick={() => {
            void logout().then(() => navigate('/login', { replace: true }));
          }}
        >
          Sign out
        </button>
      </div>
    </aside>
  );
}

export function ConsoleFrame({ navigation }: { navigation: readonly NavItem[] }) {
  const { pathname } = useLocation();
  const path = pathname.replace(/\/$/, '');
  const pageName = consolePageName(navigation, path);
  return (
    <div className="platform-console">
      <ConsoleSidebar navigation={navigation} path={path} />
      <div className="frame-column">
        <header className="topbar platform-topbar">
          <div>
            <span className="platform-topbar-label">Owner administration</span>
            <h1 className="platform-topbar-title">{pageName}</h1>
          </div>
          <div className="platform-topbar-actions">
            <ConsoleSearch search={platformService.search} />
            <span className="status-badge tone-success">Live control plane</span>
          </div>
        </header>
        <main className="frame-main platform-main" aria-label={`${pageName} platform administration`}>
          <Outlet />
        </main>
      </div>
    </div>
  );
}
