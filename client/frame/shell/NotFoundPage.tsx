import { Compass } from 'lucide-react';
import { Link } from 'react-router';
import { StatusBadge } from '../../ui/StatusBadge';

export function NotFoundPage() {
  return (
    <div className="not-found">
      <span className="not-found-icon" aria-hidden="true">
        <Compass size={28} />
      </span>
      <StatusBadge status="neutral" label="Protected" />
      <h2>Page not found</h2>
      <p>This route is not part of the current Quorvia workspace.</p>
      <Link to="/app/dashboard" className="btn btn-secondary">
        Back to dashboard
      </Link>
    </div>
  );
}
