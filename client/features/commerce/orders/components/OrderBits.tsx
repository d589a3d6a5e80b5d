import { StatusBadge } from '../../../../ui/StatusBadge';
import { spacedLabel } from '../../shared/badges';
import { fulfillmentTone, paymentTone } from '../rules';

export function OrderStatusBadge({ status, dot = true }: { status: string; dot?: boolean }) {
  return <StatusBadge status={status} label={spacedLabel(status)} dot={dot} />;
}

export function PaymentBadge({ status, dot = true }: { status: string; dot?: boolean }) {
  return <StatusBadge status={paymentTone(status)} label={spacedLabel(status)} dot={dot} />;
}

export function FulfillmentBadge({ status, dot = true }: { status: string; dot?: boolean }) {
  return <StatusBadge status={fulfillmentTone(status)} label={spacedLabel(status)} dot={dot} />;
}
