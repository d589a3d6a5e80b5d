import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import * as Tooltip from '@radix-ui/react-tooltip';
import { Bell, Check, ChevronDown, LogOut, Monitor, Moon, Search, Settings, Sun, UserRound } from 'lucide-react';
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';
import { AppConfig } from '../config/appConfig';
import type { ColorScheme } from '../theme/scheme';
import { useTheme } from '../theme/ThemeController';

function Tip({ text, children }: { text: string; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={6}>
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

const schemeChoices: { value: ColorScheme; label: string; icon: typeof Sun }[] = [
  { value: 'light', label: 'Light', icon: Sun },
  { value: 'dark', label: 'Dark', icon: Moon },
  { value: 'system', label: 'System', icon: Monitor },
];

function ThemeMenu() {
  const { scheme, setScheme } = useTheme();
  const current = schemeChoices.find((choice) => choice.value === scheme) ?? schemeChoices[2]!;
  const Icon = current.icon;
  return (
    <DropdownMenu.Root>
      <Tip text="Color theme">
        <DropdownMenu.Trigger className="icon-btn topbar-icon" aria-label={`Theme: ${current.label}`}>
          <Icon size={18} />
        </DropdownMenu.Trigger>
      </Tip>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={6}>
          <DropdownMenu.Label className="menu-label">Color theme</DropdownMenu.Label>
          <DropdownMenu.RadioGroup value={scheme} onValueChange={(value) => setScheme(value as ColorScheme)}>
            {schemeChoices.map(({ value, label, icon: ChoiceIcon }) => (
              <DropdownMenu.RadioItem key={value} value={value} className="menu-item">
                <ChoiceIcon size={15} aria-hidden="true" />
                <span className="menu-item-label">{label}</span>
                <DropdownMenu.ItemIndicator className="menu-indicator">
                  <Check size={14} aria-hidden="true" />
                </DropdownMenu.ItemIndicator>
              </DropdownMenu.RadioItem>
            ))}
          </DropdownMenu.RadioGroup>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

function NotificationsButton() {
  const unread = useAppStore((s) => s.notifications.filter((n) => !n.read).length);
  const toggle = useAppStore((s) => s.toggleNotifications);
  const label = unread > 0 ? `Notifications, ${unread} unread` : 'Notifications';
  return (
    <Tip text={unread > 0 ? `${unread} unread notifications` : 'Notifications'}>
      <button type="button" className="icon-btn topbar-icon" aria-label={label} onClick={toggle}>
        <Bell size={18} />
        {unread > 0 ? (
          <span className="bell-badge" aria-hidden="true">
            {unread}
          </span>
        ) : null}
      </button>
    </Tip>
  );
}

function ProfileMenu({ session }: { session: Session }) {
  const navigate = useNavigate();
  const logout = useAppStore((s) => s.logout);
  const { user, organization } = session;
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger className="profile-chip" aria-label={`User menu for ${user.name}`}>
        <span className="avatar" aria-hidden="true">
          {user.avatarInitials}
        </span>
        <span className="profile-text">
          <span className="profile-name">{user.name}</span>
          <span className="profile-role">{user.role}</span>
        </span>
        <ChevronDown size={14} aria-hidden="true" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu profile-menu" align="end" sideOffset={6}>
          <div className="profile-menu-head">
            <strong>{user.name}</strong>
            <span>{organization.name}</span>
          </div>
          <DropdownMenu.Separator className="menu-separator" />
          <DropdownMenu.Item className="menu-item" onSelect={() => navigate('/app/settings/security')}>
            <UserRound size={15} aria-hidden="true" />
            Profile
          </DropdownMenu.Item>
          <DropdownMenu.Item className="menu-item" onSelect={() => navigate('/app/settings')}>
            <Settings size={15} aria-hidden="true" />
            Settings
          </DropdownMenu.Item>
          <DropdownMenu.Separator className="menu-separator" />
          <DropdownMenu.Item
            className="menu-item is-danger"
            onSelect={() => {
              void logout().finally(() => navigate('/login'));
            }}
          >
            <LogOut size={15} aria-hidden="true" />
            {AppConfig.phase2.logoutLabel}
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export function TopBar({ session, title }: { session: Session; title: string }) {
  const openSearch = useAppStore((s) => s.openSearch);
  const { searchPlaceholder, searchTitle } = AppConfig.phase2;
  return (
    <header className="topbar">
      <div className="topbar-titles">
        <div className="topbar-kicker">
          <span className="topbar-org">{session.organization.name}</span>
          <Tip text="Connected to the API-backed workspace. Provider sending is controlled separately.">
            {/* Focusable so keyboard users can open its tooltip. */}
            {/* eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex */}
            <span className="api-badge" tabIndex={0}>
              <span className="api-dot" aria-hidden="true" />
              API connected
            </span>
          </Tip>
        </div>
        <h1 className="topbar-title">{title}</h1>
      </div>
      <div className="topbar-actions">
        <Tip text="Search (Ctrl+K)">
          <button
            type="button"
            className="search-button"
            aria-label={`${searchTitle}. ${searchPlaceholder}`}
            onClick={() => void openSearch()}
          >
            <Search size={15} aria-hidden="true" />
            <span>Search</span>
            <kbd className="kbd">Ctrl+K</kbd>
          </button>
        </Tip>
        <ThemeMenu />
        <NotificationsButton />
        <ProfileMenu session={session} />
      </div>
    </header>
  );
}
