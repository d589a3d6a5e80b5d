import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';
import './shared.css';

type ControlProps = {
  id?: string;
  'aria-describedby'?: string;
  'aria-invalid'?: boolean;
  'aria-required'?: boolean;
};

type FormFieldProps = {
  label: ReactNode;
  children: ReactElement<ControlProps>;
  error?: string | null;
  hint?: ReactNode;
  required?: boolean;
  /** Extra content beside the label. */
  aside?: ReactNode;
  /** Fixed text drawn in front of the control, such as an address prefix. */
  prefix?: ReactNode;
};

/** Wraps one control with its label and links it to whichever of hint or error is shown. */
export function FormField({ label, children, error, hint, required = false, aside, prefix }: FormFieldProps) {
  const autoId = useId();
  const controlId = (isValidElement(children) && children.props.id) || `${autoId}-control`;
  const messageId = `${autoId}-message`;
  const message = error ? error : hint;
  const control = cloneElement(children, {
    id: controlId,
    'aria-describedby': message ? messageId : undefined,
    'aria-invalid': error ? true : undefined,
    'aria-required': required || undefined,
  });
  return (
    <div className={`form-field${error ? ' has-error' : ''}`}>
      <div className="form-field-label-row">
        <label className="form-field-label" htmlFor={controlId}>
          {label}
          {required ? (
            <>
              <span className="form-field-required" aria-hidden="true">
                {' '}*
              </span>
              <span className="sr-only"> (required)</span>
            </>
          ) : null}
        </label>
        {aside}
      </div>
      {prefix ? (
        <div className="prefixed-input">
          <span className="input-prefix" aria-hidden="true">
            {prefix}
          </span>
          {control}
        </div>
      ) : (
        control
      )}
      {error ? (
        <p id={messageId} className="form-field-error" role="alert">
          {error}
        </p>
      ) : hint ? (
        <p id={messageId} className="form-field-hint">
          {hint}
        </p>
      ) : null}
    </div>
  );
}

export function FormFooter({ align = 'right', children }: { align?: 'right' | 'left' | 'spread'; children: ReactNode }) {
  return <div className={`form-footer align-${align}`}>{children}</div>;
}

export function FieldGroup({ title, description, children }: { title: string; description?: ReactNode; children: ReactNode }) {
  return (
    <fieldset className="field-group">
      <legend className="field-group-title">{title}</legend>
      {description ? <p className="field-group-description">{description}</p> : null}
      <div className="field-group-body">{children}</div>
    </fieldset>
  );
}
