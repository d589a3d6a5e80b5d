import { BarChart3, MessagesSquare, ShoppingBag, UserRound } from 'lucide-react';
import { Link, useLocation } from 'react-router';
import { AppConfig } from '../config/appConfig';
import { LightScope } from '../theme/LightScope';
import { InboxPreview } from './InboxPreview';
import { ProductMark } from './ProductMark';
import { SignInDialog } from './SignInDialog';
import { useFirstScreen } from '../shell/firstScreen';
import './auth.css';

const FEATURES = [
  { icon: MessagesSquare, title: 'Shared Inbox', text: 'Every conversation, one queue' },
  { icon: UserRound, title: 'Customer Profiles', text: 'Full history at a glance' },
  { icon: ShoppingBag, title: 'Orders & Commerce', text: 'Catalogues to checkout' },
  { icon: BarChart3, title: 'Analytics', text: 'Team and revenue insight' },
];

export function WelcomeScreen() {
  const { pathname } = useLocation();
  const { brand, shell } = AppConfig;
  useFirstScreen();
  return (
    <LightScope className="welcome">
      <nav className="welcome-column" aria-label="Account">
        <div className="welcome-brand">
          <ProductMark size={40} />
          <div>
            <div className="welcome-brand-name">{brand.productName}</div>
            <div className="welcome-brand-line">{brand.companyLine}</div>
          </div>
        </div>
        <hr className="welcome-divider" />
        <div className="welcome-section-label">Account</div>
        <Link to="/login" className="welcome-nav-link" aria-current={pathname === '/login' ? 'page' : undefined}>
          Sign in
        </Link>
        <Link to="/register" className="welcome-nav-link">
          Get started
        </Link>
        <p className="welcome-column-tagline">{brand.tagline}</p>
      </nav>
      <main className="welcome-main" aria-label="Quorvia workspace">
        <div className="welcome-copy">
          <div className="welcome-hero-brand">
            <ProductMark size={56} />
            <div>
              <h1 className="welcome-product">Quorvia</h1>
              <p className="welcome-tagline">{brand.tagline}</p>
            </div>
          </div>
          <h2 className="welcome-headline">
            Every customer conversation,
            <br />
            <span>managed from one place.</span>
          </h2>
          <p className="welcome-lead">
            Quorvia brings your shared WhatsApp inbox, customer profiles, orders, and analytics into one native desktop
            workspace, built for teams who sell and support at scale.
          </p>
          <ul className="welcome-features">
            {FEATURES.map(({ icon: Icon, title, text }) => (
              <li key={title} className="welcome-feature">
                <span className="welcome-feature-icon" aria-hidden="true">
                  <Icon size={18} />
                </span>
                <span>
                  <strong>{title}</strong>
                  <span>{text}</span>
                </span>
              </li>
            ))}
          </ul>
          <div className="welcome-actions">
            <Link to="/login" className="btn btn-primary btn-lg">
              {shell.loginCta}
            </Link>
            <Link to="/register" className="btn btn-secondary btn-lg">
              Create a workspace
            </Link>
          </div>
          <p className="welcome-company">Built by Kestrelon</p>
        </div>
        <InboxPreview />
      </main>
      <SignInDialog open={pathname === '/login'} />
    </LightScope>
  );
}
