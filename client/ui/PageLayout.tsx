import type { ReactNode } from 'react';
import './shared.css';

export type PageLayoutVariant = 'full' | 'table' | 'detail' | 'settings' | 'form' | 'split';

export function PageLayout({ variant = 'full', children }: { variant?: PageLayoutVariant; children: ReactNode }) {
  return <div className={`page-layout page-${variant}`}>{children}</div>;
}

type PageHeaderProps = { title: string; description?: ReactNode; actions?: ReactNode };

export function PageHeader({ title, description, actions }: PageHeaderProps) {
  return (
    <header className="page-header">
      <div className="page-header-text">
        <h2 className="page-header-title" title={title}>
          {title}
        </h2>
        {description ? <p className="page-header-description">{description}</p> : null}
      </div>
      {actions ? <div className="page-header-actions">{actions}</div> : null}
    </header>
  );
}

type PageSectionProps = { heading?: string; subheading?: ReactNode; actions?: ReactNode; children: ReactNode };

export function PageSection({ heading, subheading, actions, children }: PageSectionProps) {
  return (
    <section className="page-section" aria-label={heading}>
      {heading || subheading || actions ? (
        <div className="page-section-head">
          <div>
            {heading ? <h3 className="page-section-heading">{heading}</h3> : null}
            {subheading ? <p className="page-section-subheading">{subheading}</p> : null}
          </div>
          {actions ? <div className="page-section-actions">{actions}</div> : null}
        </div>
      ) : null}
      {children}
    </section>
  );
}

export function PageToolbar({ children }: { children: ReactNode }) {
  return <div className="page-toolbar">{children}</div>;
}

export function PageContent({ children }: { children: ReactNode }) {
  return <div className="page-content">{children}</div>;
}
