import type { ReactNode } from 'react';
import { Link } from 'react-router';

type CardProps = { title: string; description?: string; aside?: ReactNode; link?: { to: string; label: string }; children: ReactNode; className?: string };

/** One titled panel of the dashboard. */
export function Card({ title, description, aside, link, children, className }: CardProps) {
  return (
    <section className={`dash-card${className ? ` ${className}` : ''}`} aria-label={title}>
      <header className="dash-card-head">
        <div>
          <h3 className="dash-card-title">{title}</h3>
          {description ? <p className="dash-card-description">{description}</p> : null}
        </div>
        {aside}
        {link ? (
          <Link className="dash-card-link" to={link.to}>
            {link.label}
          </Link>
        ) : null}
      </header>
      {children}
    </section>
  );
}

export function CardEmpty({ title, text }: { title?: string; text: string }) {
  return (
    <div className="dash-empty">
      {title ? <strong>{title}</strong> : null}
      <span>{text}</span>
    </div>
  );
}
