import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { registerAuditSlice } from './features/admin/audit/store';
import { registerCustomerSlice } from './features/customers/register';
import { App } from './frame/App';
import './frame/base.css';

// Domain slices join the store before anything renders, so search and other screens see them.
registerCustomerSlice();
registerAuditSlice();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
