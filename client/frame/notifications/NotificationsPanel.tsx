import { Bell, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import { AppConfig } from '../config/appConfig';
import './notifications.css';

export function NotificationsPanel() {
  const isOpen = useAppStore((s) => s.isNotificationsOpen);
  const notifications = useAppStore((s) => s.notifications);
  const close = useAppStore((s) => s.closeNotifications);
  const markRead = useAppStore((s) => s.markNotificationRead);
  const markAllRead = useAppStore((s) => s.markAllNotificationsRead);
  const remove = useAppStore((s) => s.removeNotification);
  const navigate = useNavigate();
  if (!isOpen) return null;

  const unread = notifications.filter((n) => !n.read).length;
  const title = AppConfig.phase2.notificationsTitle;
  return (
    <aside className="notifications-panel" aria-label={title}>
      <header className="notifications-head">
        <div>
          <h2>{title}</h2>
          <span className="notifications-unread">{unread} unread</span>
        </div>
        <button type="button" className="icon-btn" aria-label="Close notifications" onClick={close}>
          <X size={16} />
        </button>
      </header>
      <div className="notifications-actions">
        <button type="button" className="btn btn-ghost btn-sm" onClick={markAllRead}>
          Mark all as read
        </button>
      </div>
      <ul className="notifications-list">
        {notifications.length === 0 ? (
          <li className="notifications-empty">
            <Bell size={18} aria-hidden="true" />
            <span>You're all caught up.</span>
          </li>
        ) : null}
        {notifications.map((notification) => (
          <li key={notification.id} className={`notification-item${notification.read ? '' : ' is-unread'}`}>
            <button
              type="button"
              className="notification-main"
              onClick={() => {
                markRead(notification.id);
                close();
                navigate(notification.route);
              }}
            >
              <span className="notification-kind">{notification.kind}</span>{' '}
              <span className="notification-title">{notification.title}</span>{' '}
              <span className="notification-body">{notification.body}</span>
            </button>
            <button
              type="button"
              className="icon-btn"
              aria-label={`Remove ${notification.title}`}
              onClick={() => remove(notification.id)}
            >
              <X size={14} />
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}
