export type ToastTone = 'success' | 'error' | 'info';

export type StoreToast = {
  id: string;
  tone: ToastTone;
  title: string;
  body?: string;
};

export function createToast(tone: ToastTone, title: string, body?: string, now: number = Date.now()): StoreToast {
  const toast: StoreToast = { id: `toast-${now}`, tone, title };
  if (body !== undefined) toast.body = body;
  return toast;
}
