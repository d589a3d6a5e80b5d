import * as Tooltip from '@radix-ui/react-tooltip';
import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import type { ReactNode } from 'react';
import { Link, useLocation } from 'react-router';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';
import { ProductMark } from '../auth/ProductMark';
import { AppConfig } from '../config/appConfig';
import type { NavItem } from '../../ui/manifest';
import { authenticatedNavigation } from '../config/navigation';
import { groupNavItems, isNavItemActive, visibleNavItems } from './navigationRules';
import { useFramePermissions } from './useFramePermissions';

function WithTooltip({ enabled, label, children }: { enabled: boolean; label: string; children: ReactNode }) {
  if (!enabled) return <>{children}</>;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content side="right" sideOffset={10} className="tooltip">
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

function NavLink({ item, path, collapsed }: { item: NavItem; path: string; collapsed: boolean }) {
  const active = isNavItemActive(item, path);
  const Icon = item.icon;
  return (
    <WithTooltip enabled={collapsed} label={item.label}>
      <Link
        to={item.route}
        className={`nav-link${active ? ' is-active' : ''}`}
        aria-current={active ? 'page' : undefined}
        aria-label={collapsed ? item.label : undefined}
      >
        <Icon size={18} aria-hidden="true" className="nav-icon" />
        {collapsed ? null : (
          <>
            <span className="nav-label">{item.label}</span>
            {item.shortcut ? <span className="nav-shortcut">{item.shortcut}</span> : null}
          </>
        )}
      </Link>
    </WithTooltip>
  );
}

export function Sidebar({ session }: { session: Session }) {
  const { pathname } = useLocation();
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const { can } = useFramePermissions();
  const items = visibleNavItems(authenticatedNavigation, session, can);
  const settings = items.find((item) => item.id === 'settings');
  const sections = groupNavItems(items.filter((item) => item.id !== 'settings'));
  const toggleLabel = collapsed ? AppConfig.phase2.expandSidebarLabel : AppConfig.phase2.collapseSidebarLabel;

  return (
    <aside className={`sidebar${collapsed ? ' is-collapsed' : ''}`}>
      <div className="sidebar-head">
        <ProductMark size={28} />
        {collapsed ? null : (
          <div className="sidebar-brand">
            <span className="sidebar-product">{AppConfig.brand.productName}</span>
            <span className="sidebar-tagline">{AppConfig.phase2.authenticatedTagline}</span>
          </div>
        )}
        <Tooltip.Root>
          <Tooltip.Trigger asChild>
            <button type="button" className="sidebar-toggle" aria-label={toggleLabel} onClick={toggleSidebar}>
              {collapsed ? <PanelLeftOpen size={16} /> : <PanelLeftClose size={16} />}
            </button>
          </Tooltip.Trigger>
          <Tooltip.Portal>
            <Tooltip.Content side="right" sideOffset={8} className="tooltip">
              {toggleLabel}
            </Tooltip.Content>
          </Tooltip.Portal>
        </Tooltip.Root>
      </div>
      <nav className="sidebar-nav" aria-label="Workspace navigation">
        {sections.map((section) => (
          <div key={section.group} className="nav-section" role="group" aria-label={section.group}>
            {collapsed ? <div className="nav-section-rule" aria-hidden="true" /> : <div className="nav-section-label">{section.group}</div>}
            {section.items.map((item) => (
              <NavLink key={item.id} item={item} path={pathname} collapsed={collapsed} />
            ))}
          </div>
        ))}
      </nav>
      {settings ? (
        <div className="sidebar-footer">
          <NavLink item={settings} path={pathname} collapsed={collapsed} />
        </div>
      ) : null}
    </aside>
  );
}
